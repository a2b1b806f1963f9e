// Whole hands on decks the tests lay out: hits, the dealer's draws, the
// settlement's six outcomes in their order, and the panels that follow.
#include "cards/deck.h"
#include "cards/totals.h"
#include "game/hand.h"
#include "screen/card_faces.h"
#include "screen/primitives.h"
#include "state/globals.h"
#include "tests/support/cards.h"
#include "tests/support/fixture.h"

namespace pc::test {
namespace {

// Plays whole hands from prepared decks with scripted keys, then checks the screen, the game's
// globals and the notes sounded. A HandCase pairs the cards, keys and stakes with the expected
// result. Play sets the globals, lays out the deck and queues the keys before it calls PlayHand,
// and the tests compare what is left afterwards. The four messages are 31 characters wide with
// their padding, to match columns 14 to 44 of row 12.
const std::string kFive = "   FIVE Cards BEATS Anything!  ";
const std::string kLose = "      Sorry, you lose..        ";
const std::string kDraw = "   DRAW...No change in money.  ";
const std::string kWon = "    Kick Ass..You WON!!!!!     ";

enum class TuneHeard { Win, Lose, Draw };

// The draws are one pile for both hands: the player's hits come off first, then the dealer's.
// Where both bust, the king takes the player from 16 to 26 and the queen does the same to the
// dealer. Cards may be left over, like the 5 in the soft 17 case.
struct HandCase {
  const char* name;
  std::vector<Card> player, dealer, draws;
  std::string keys;  // hit answers, then the "Another Hand?" answer
  int money, bet;
  std::string message;
  TuneHeard tune;
  int moneyAfter;
  int playerFinal, dealerFinal;
  int playerCardsDrawn, dealerCardsDrawn;
};

// A loss and a draw open on the same pitch, 131, and differ only in length, 500 against 100.
Note FirstNoteOf(TuneHeard t) {
  switch (t) {
    case TuneHeard::Win: return Sound(784, 150);
    case TuneHeard::Lose: return Sound(131, 500);
    case TuneHeard::Draw: return Sound(131, 100);
  }
  return Rest(0);
}

class Hands_ : public OnConsole {
 protected:
  // Only the first two cards of each hand are laid out, so both lists must hold at least two. The
  // expected values are not looked at here; comparing them is left to the calling test.
  void Play(const HandCase& c, ScriptedDevice& on) {
    ConsoleStart(on);
    PlayerName = "Al";
    Money = static_cast<std::int16_t>(c.money);
    Bet = static_cast<std::int16_t>(c.bet);
    PlayerBust = false;
    LayOut({c.player[0], c.player[1]}, {c.dealer[0], c.dealer[1]}, c.draws);
    on.Type(c.keys);
    PlayHand();
  }
};

// Some hands fit two rules and so pin the order: five cards totalling 12 beat a dealer's 21, but
// five totalling 26 lose. At the money's limit 20000 + 20000 would make 40000, and Money stops at
// 32767, the most a signed 16-bit value holds. The x in one script is neither yes nor no, so the
// hit question takes another key.
TEST_F(Hands_, SettlementsInTheirOrder) {
  const std::vector<HandCase> cases = {
      {"five cards beat a dealer's 21", {C(2, Hearts), C(3, Hearts)}, {C(10, Clubs), C(1, Clubs)},
       {C(2, Clubs), C(2, Spades), C(3, Clubs)}, "yyyn", 1000, 100, kFive, TuneHeard::Win, 1100, 12, 21, 3, 0},
      {"a third hit that busts", {C(5, Hearts), C(6, Hearts)}, {C(10, Clubs), C(8, Clubs)},
       {C(2, Clubs), C(3, Clubs), C(13, Spades)}, "yyyn", 1000, 100, kLose, TuneHeard::Lose, 900, 26, 18, 3, 0},
      {"both bust", {C(10, Hearts), C(6, Hearts)}, {C(10, Clubs), C(6, Clubs)},
       {C(13, Spades), C(12, Spades)}, "yn", 1000, 100, kDraw, TuneHeard::Draw, 1000, 26, 26, 1, 1},
      {"the dealer busts", {C(10, Hearts), C(8, Hearts)}, {C(10, Clubs), C(6, Clubs)}, {C(9, Spades)}, "nn",
       1000, 100, kWon, TuneHeard::Win, 1100, 18, 25, 0, 1},
      {"a tie goes to the dealer", {C(10, Hearts), C(8, Hearts)}, {C(10, Clubs), C(8, Clubs)}, {}, "nn", 1000,
       100, kLose, TuneHeard::Lose, 900, 18, 18, 0, 0},
      {"21 against 21 loses", {C(10, Hearts), C(5, Hearts)}, {C(10, Clubs), C(1, Clubs)}, {C(6, Spades)}, "ynn",
       1000, 100, kLose, TuneHeard::Lose, 900, 21, 21, 1, 0},
      {"a higher total wins", {C(10, Hearts), C(9, Hearts)}, {C(10, Clubs), C(8, Clubs)}, {}, "nn", 1000, 100,
       kWon, TuneHeard::Win, 1100, 19, 18, 0, 0},
      {"N at once: the dealer plays against the opening", {C(10, Hearts), C(7, Hearts)},
       {C(10, Clubs), C(6, Clubs)}, {C(5, Spades)}, "nn", 1000, 100, kLose, TuneHeard::Lose, 900, 17, 21, 0, 1},
      {"a soft 17 stands", {C(10, Hearts), C(8, Hearts)}, {C(1, Clubs), C(6, Clubs)}, {C(5, Spades)}, "nn",
       1000, 100, kWon, TuneHeard::Win, 1100, 18, 17, 0, 0},
      {"a loss to nothing still asks", {C(10, Hearts), C(7, Hearts)}, {C(10, Clubs), C(9, Clubs)}, {}, "xny",
       100, 100, kLose, TuneHeard::Lose, 0, 17, 19, 0, 0},
      {"a win stops at the money's limit", {C(10, Hearts), C(9, Hearts)}, {C(10, Clubs), C(8, Clubs)}, {},
       "nn", 20000, 20000, kWon, TuneHeard::Win, 32767, 19, 18, 0, 0},
      {"an ace drawn by the player counts eleven", {C(4, Hearts), C(3, Hearts)}, {C(10, Clubs), C(9, Clubs)},
       {C(1, Spades)}, "yn" "n", 1000, 100, kLose, TuneHeard::Lose, 900, 18, 19, 1, 0},
  };
  for (const auto& c : cases) {
    // A fresh device for each case keeps one hand's keys and notes out of the next.
    ScriptedDevice table;
    Play(c, table);
    const ScreenImage s = Screen();
    EXPECT_EQ(Text(s, 12, 14, 44), c.message) << c.name;
    EXPECT_EQ(Money, c.moneyAfter) << c.name;
    EXPECT_EQ(PlayerRunning, c.playerFinal) << c.name;
    EXPECT_EQ(DealerRunning, c.dealerFinal) << c.name;
    EXPECT_EQ(DealerBust, c.dealerFinal > 21) << c.name;
    // Four opening cards plus the draws: where both bust, 4 + 1 + 1 = 6.
    EXPECT_EQ(DeckPos, 4 + c.playerCardsDrawn + c.dealerCardsDrawn) << c.name;
    const std::string playerLine = "Al: " + std::to_string(c.playerFinal);
    // The last column is inclusive, hence 30 plus the length: "Al: 12" fills 31 to 36.
    EXPECT_EQ(Text(s, 22, 31, 30 + static_cast<int>(playerLine.size())), playerLine) << c.name;
    const std::string dealerTotal = std::to_string(c.dealerFinal);
    EXPECT_EQ(Text(s, 23, 46, 45 + static_cast<int>(dealerTotal.size())), dealerTotal) << c.name;
    const auto notes = table.Notes();
    // An ASSERT, because notes[0] must not be read from an empty list.
    ASSERT_FALSE(notes.empty()) << c.name;
    EXPECT_EQ(notes[0], FirstNoteOf(c.tune)) << c.name;
    EXPECT_EQ(UpCase(Answer), UpCase(static_cast<std::uint8_t>(c.keys.back()))) << c.name;
    EXPECT_TRUE(table.ScriptDone()) << c.name << ": every key was asked for";
    EXPECT_EQ(BiosCursorType(), 0x0607) << c.name;
  }
}

TEST_F(Hands_, CardsLandInTheirPlacesAndTheHoleCardTurns) {
  // The player goes 2 + 3 + 5 + 6 + 4 = 20 and the dealer 4 + 2 = 6, then 15, then 25, so both
  // rows receive drawn cards.
  const HandCase c{"", {C(2, Hearts), C(3, Hearts)}, {C(4, Clubs), C(2, Clubs)},
                   {C(5, Hearts), C(6, Hearts), C(4, Hearts), C(9, Spades), C(10, Spades)},
                   "yyyn", 1000, 100, kFive, TuneHeard::Win, 1100, 20, 25, 3, 2};
  ScriptedDevice table;
  Play(c, table);
  const ScreenImage s = Screen();
  EXPECT_EQ(Text(s, 5, 30, 36), "5♥   ♥ ");
  EXPECT_EQ(Text(s, 5, 40, 46), "6♥   ♥ ");
  EXPECT_EQ(Text(s, 5, 50, 56), "4♥   ♥ ");
  EXPECT_EQ(Text(s, 15, 20, 26), "4♣   ♣ ");  // the hole card, face up
  EXPECT_EQ(Text(s, 15, 10, 16), "2  ♣   ");
  EXPECT_EQ(Text(s, 15, 30, 36), "9♠   ♠ ");
  EXPECT_EQ(Text(s, 15, 40, 46), "10♠ ♠  ");
  // Three hit questions, then "Another Hand?": no fourth question came.
  EXPECT_TRUE(table.ScriptDone());
  EXPECT_EQ(Answer, 'n');
}

// The first five cards make 2 + 2 + 2 + 2 + 3 = 11, where an ace as eleven would give 22. So the
// aces count one each, up to 15, and the last 3 ends the draws at 18.
TEST_F(Hands_, TheDealersSixthToEighthCardsStayOnItsRows) {
  // 2 and 2, then 2, 2, 3 and four aces that all count one, and a 3: 18.
  const HandCase c{"", {C(10, Hearts), C(13, Hearts)}, {C(2, Hearts), C(2, Diamonds)},
                   {C(2, Clubs), C(2, Spades), C(3, Hearts), C(1, Hearts), C(1, Diamonds), C(1, Clubs),
                    C(1, Spades), C(3, Diamonds)},
                   "nn", 1000, 100, kWon, TuneHeard::Win, 1100, 20, 18, 0, 8};
  ScriptedDevice table;
  Play(c, table);
  EXPECT_EQ(DealerRunning, 18);
  EXPECT_EQ(DeckPos, 12);
  // Every card's top-left index is readable, in the dealer's rows only, and
  // every card is whole but the two a ninth and tenth lie over.
  const ScreenImage s = Screen();
  const struct {
    int column;
    // Cards are seven columns wide: the ninth, at 33, leaves 30 to 32 of the third in view, and
    // the tenth, at 43, leaves 40 to 42 of the fourth.
    int shown;  // columns of its top row left in view
    const char* top;
    const char* bottom;  // its last row, or "" where a later card lies over it
  } cards[] = {{10, 7, "2  ♥   ", "   ♥  2"}, {20, 7, "2  ♦   ", "   ♦  2"}, {30, 3, "2  ", ""},
               {40, 3, "2  ", ""},           {50, 7, "3  ♥   ", "   ♥  3"}, {60, 7, "A      ", "      A"},
               {70, 7, "A      ", "      A"}, {1, 7, "A      ", "      A"},  {33, 7, "A      ", "      A"},
               {43, 7, "3  ♦   ", "   ♦  3"}};
  for (const auto& card : cards) {
    EXPECT_EQ(Text(s, 15, card.column, card.column + card.shown - 1), card.top) << card.column;
    if (*card.bottom != '\0') {
      EXPECT_EQ(Text(s, 19, card.column, card.column + 6), card.bottom) << card.column;
    }
  }
  for (int r : {10, 11, 12, 13, 14, 20}) {
    // Rows between the hands and the one below the dealer's keep only what
    // the panels and labels put there.
    for (int col = 1; col <= 80; ++col) {
      if (r == 14 && col <= 9) continue;  // "DEALER : "
      // The panel reaches one column past the message on each side. Rows 10 and 20 have no
      // exception and must be blank throughout.
      if (r >= 11 && r <= 13 && col >= 13 && col <= 45) continue;  // the result panel
      EXPECT_EQ(CharAt(s, col, r), ' ') << col << "," << r;
    }
  }
}

}  // namespace
}  // namespace pc::test
