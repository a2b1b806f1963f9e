// SPDX-License-Identifier: GPL-2.0-or-later
// The name typed on the "You have made the TOP TEN" screen.
#include "console/keys.h"
#include "scores/name_entry.h"
#include "scores/scores.h"
#include "state/globals.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

using NameEntry = OnConsole;

std::uint16_t K(char c) { return KeyWordForChar(static_cast<std::uint8_t>(c)); }

// An entry ends in one of three ways: an eighth key, Enter, or Esc anywhere but first. Enter
// leaves no code in the name, while an Esc that ends the entry does, so A, B, Esc gives three
// codes and five spaces.
TEST_F(NameEntry, KeySequences) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    // Built with an explicit length where the name holds code 0, which would otherwise cut the
    // literal short.
    std::string stored;  // the 8 characters
    // Eight places for the name, 46 to 53, then the prompt's closing bracket in 54.
    std::string field;   // the screen, columns 46 to 54
  } cases[] = {
      {"john and Enter", {K('j'), K('o'), K('h'), K('n'), key::Enter}, "JOHN    ", "JOHN    >"},
      {"Enter at once", {key::Enter}, "        ", "        >"},
      {"eight keys end it", {K('a'), K('b'), K('c'), K('d'), K('e'), K('f'), K('g'), K('h')}, "ABCDEFGH",
       "ABCDEFGH>"},
      {"Esc from the second key on stays in", {K('A'), K('B'), key::Esc}, std::string("AB\x1b     "),
       "AB←     >"},
      {"Esc first is a character", {key::Esc, K('A'), key::Enter}, std::string("\x1b" "A      "), "←A      >"},
      {"digits and codes above 127", {K('7'), KeyWord(0, 130), K('z'), key::Enter}, "7\x82Z     ", "7éZ     >"},
      {"an arrow key is code 0", {K('x'), key::Left, key::Enter}, std::string("X\0      ", 8), "X       >"},
      {"Enter eighth", {K('1'), K('2'), K('3'), K('4'), K('5'), K('6'), K('7'), key::Enter}, "1234567 ",
       "1234567 >"},
  };
  for (const auto& c : cases) {
    // A device for each case, so the unread Q of one never becomes the first key of the next.
    ScriptedDevice keys;
    ConsoleStart(keys);
    for (auto w : c.keys) keys.Press(w);
    keys.Type("Q");  // not part of the entry
    ScoreBuf = ScoreRec{};
    // Marks set beforehand: a write past the eight characters, or one that clears the record,
    // shows up below.
    ScoreBuf.name[8] = '9';
    ScoreBuf.score = 1234;
    EnterScoreName();
    EXPECT_EQ(ScoreBuf.nameLength, 8) << c.name;
    EXPECT_EQ(std::string(ScoreBuf.name.data(), 8), c.stored) << c.name;
    EXPECT_EQ(ScoreBuf.name[8], '9') << c.name << ": the ninth byte is not written";
    EXPECT_EQ(ScoreBuf.score, 1234) << c.name;
    EXPECT_FALSE(keys.ScriptDone()) << c.name << ": a key after the entry stays unread";
    std::string field = Text(Screen(), 12, 46, 54);
    EXPECT_EQ(field, c.field) << c.name;
  }
}

TEST_F(NameEntry, TheScreen) {
  dev.Type("ab");
  // Two keys do not end an entry, so the screen is looked at while the third is awaited.
  UntilStuck(EnterScoreName);
  std::vector<std::string> text(25), attrs(25);
  text[9] = std::string(27, ' ') + "You have made the TOP TEN";
  text[11] = std::string(26, ' ') + "Enter Your Name : <AB      >";
  // Rows count from 0 here and from 1 in Text, so index 9 is row 10; only the title's 25 cells
  // differ in colour.
  attrs[9] = std::string(27, 'r') + std::string(25, 'b');
  EXPECT_TRUE(Matches(Screen(), Picture{text, attrs, {{'r', 0x4F}, {'b', 0xF4}}, 'r'}));
  // The name starts in column 46, and two letters are echoed.
  EXPECT_EQ(CursorColumn(), 48);
}

TEST_F(NameEntry, EnterReturnsTheEchoToTheStartOfTheRow) {
  dev.Type("ab\r");
  EnterScoreName();
  // Enter's code 13 took the cursor to column 1, and the spaces after it went
  // there, over cells that were blank already.
  EXPECT_EQ(CursorColumn(), 8);
  // Code 13 alone moves no line down.
  EXPECT_EQ(CursorRow(), 12);
  EXPECT_EQ(Text(Screen(), 12, 27, 54), "Enter Your Name : <AB      >");
}

TEST_F(NameEntry, BackspaceIsStoredAndMovesTheEchoBack) {
  dev.Type("ab\bc\r");
  EnterScoreName();
  // Backspace takes a place of its own: four codes, then four spaces.
  EXPECT_EQ(std::string(ScoreBuf.name.data(), 8), "AB\bC    ");
  // The echo steps back from column 48 to 47, so C replaces B on the screen only.
  EXPECT_EQ(Text(Screen(), 12, 46, 48), "AC ");
}

}  // namespace
}  // namespace pc::test
