// SPDX-License-Identifier: GPL-2.0-or-later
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

// Each message is exactly 31 characters, blanks included, to fill columns 14 to 44 of the panel.
// Comparing the full width also shows that nothing of an earlier text remains.
const std::string kFive = "   FIVE Cards BEATS Anything!  ";
const std::string kLose = "      Sorry, you lose..        ";
const std::string kDraw = "   DRAW...No change in money.  ";
const std::string kWon = "    Kick Ass..You WON!!!!!     ";

enum class TuneHeard { Win, Lose, Draw };

// A hand laid out card by card, and what must come of it.
struct HandCase {
  // The cases use designated initializers, which must follow the order of these members. A member
  // left out keeps its default, so a case names only what matters to it.
  const char* name = "";
  // Player and dealer need exactly two cards each, since Play reads the first two by index. The
  // draws form one shared run: the player's hits come first and the dealer takes what follows.
  std::vector<Card> player{}, dealer{}, draws{};
  std::string keys{};  // hit answers, then the "Another Hand?" answer
  // With these defaults a win leaves 1100, a loss 900 and a draw 1000.
  int money = 1000, bet = 100;
  // The outcome.
  std::string message{};
  TuneHeard tune = TuneHeard::Win;
  int moneyAfter = 0;
  int playerFinal = 0, dealerFinal = 0;
  // Kept apart from the draws laid out, so a case can leave a card on the deck and show that
  // nobody took it.
  int playerCardsDrawn = 0, dealerCardsDrawn = 0;
};

// The first note is enough to tell the tunes apart, but only if its length is compared too: losing
// and drawing both open at pitch 131, for 500 and 100.
Note FirstNoteOf(TuneHeard t) {
  switch (t) {
    case TuneHeard::Win: return Sound(784, 150);
    case TuneHeard::Lose: return Sound(131, 500);
    case TuneHeard::Draw: return Sound(131, 100);
  }
  // Reached only by a value outside the enumeration. It gives the function a result on every path,
  // and a rest equals none of the three opening notes.
  return Rest(0);
}

class Hands_ : public OnConsole {
 protected:
  // Runs one hand without the surrounding game, so it sets the name, money and bet that earlier
  // screens would have supplied. Deck and keys must both be ready before PlayHand, which runs
  // through to the "Another Hand?" answer.
  void Play(const HandCase& c, ScriptedDevice& on) {
    ConsoleStart(on);
    PlayerName = "Al";
    Money = static_cast<std::int16_t>(c.money);
    Bet = static_cast<std::int16_t>(c.bet);
    // These globals outlive a hand, and several cases run in one test, so a bust must not carry
    // over from the case before.
    PlayerBust = false;
    LayOut({c.player[0], c.player[1]}, {c.dealer[0], c.dealer[1]}, c.draws);
    on.Type(c.keys);
    PlayHand();
  }
};

TEST_F(Hands_, SettlementsInTheirOrder) {
  // Near misses show which rule wins. Five cards totalling 12 beat a dealer's 21, but 5 + 6 + 2 +
  // 3 + 10 is also five cards and loses at 26. In "both bust" the dealer still draws after the
  // player's 26, and the money stays put. The soft 17 case leaves a 5 undrawn: ace and 6 count 17
  // and the dealer stops. At the limit, 20000 + 20000 would be 40000, so the money is held at
  // 32767, the largest signed 16-bit value.
  const std::vector<HandCase> cases = {
      {.name = "five cards beat a dealer's 21",
       .player = {C(2, Hearts), C(3, Hearts)}, .dealer = {C(10, Clubs), C(1, Clubs)},
       .draws = {C(2, Clubs), C(2, Spades), C(3, Clubs)}, .keys = "yyyn",
       .message = kFive, .tune = TuneHeard::Win, .moneyAfter = 1100,
       .playerFinal = 12, .dealerFinal = 21, .playerCardsDrawn = 3},
      {.name = "a third hit that busts",
       .player = {C(5, Hearts), C(6, Hearts)}, .dealer = {C(10, Clubs), C(8, Clubs)},
       .draws = {C(2, Clubs), C(3, Clubs), C(13, Spades)}, .keys = "yyyn",
       .message = kLose, .tune = TuneHeard::Lose, .moneyAfter = 900,
       .playerFinal = 26, .dealerFinal = 18, .playerCardsDrawn = 3},
      {.name = "both bust",
       .player = {C(10, Hearts), C(6, Hearts)}, .dealer = {C(10, Clubs), C(6, Clubs)},
       .draws = {C(13, Spades), C(12, Spades)}, .keys = "yn",
       .message = kDraw, .tune = TuneHeard::Draw, .moneyAfter = 1000,
       .playerFinal = 26, .dealerFinal = 26, .playerCardsDrawn = 1, .dealerCardsDrawn = 1},
      {.name = "the dealer busts",
       .player = {C(10, Hearts), C(8, Hearts)}, .dealer = {C(10, Clubs), C(6, Clubs)},
       .draws = {C(9, Spades)}, .keys = "nn",
       .message = kWon, .tune = TuneHeard::Win, .moneyAfter = 1100,
       .playerFinal = 18, .dealerFinal = 25, .dealerCardsDrawn = 1},
      {.name = "a tie goes to the dealer",
       .player = {C(10, Hearts), C(8, Hearts)}, .dealer = {C(10, Clubs), C(8, Clubs)}, .keys = "nn",
       .message = kLose, .tune = TuneHeard::Lose, .moneyAfter = 900,
       .playerFinal = 18, .dealerFinal = 18},
      {.name = "21 against 21 loses",
       .player = {C(10, Hearts), C(5, Hearts)}, .dealer = {C(10, Clubs), C(1, Clubs)},
       .draws = {C(6, Spades)}, .keys = "ynn",
       .message = kLose, .tune = TuneHeard::Lose, .moneyAfter = 900,
       .playerFinal = 21, .dealerFinal = 21, .playerCardsDrawn = 1},
      {.name = "a higher total wins",
       .player = {C(10, Hearts), C(9, Hearts)}, .dealer = {C(10, Clubs), C(8, Clubs)}, .keys = "nn",
       .message = kWon, .tune = TuneHeard::Win, .moneyAfter = 1100,
       .playerFinal = 19, .dealerFinal = 18},
      {.name = "N at once: the dealer plays against the opening",
       .player = {C(10, Hearts), C(7, Hearts)}, .dealer = {C(10, Clubs), C(6, Clubs)},
       .draws = {C(5, Spades)}, .keys = "nn",
       .message = kLose, .tune = TuneHeard::Lose, .moneyAfter = 900,
       .playerFinal = 17, .dealerFinal = 21, .dealerCardsDrawn = 1},
      {.name = "a soft 17 stands",
       .player = {C(10, Hearts), C(8, Hearts)}, .dealer = {C(1, Clubs), C(6, Clubs)},
       .draws = {C(5, Spades)}, .keys = "nn",
       .message = kWon, .tune = TuneHeard::Win, .moneyAfter = 1100,
       .playerFinal = 18, .dealerFinal = 17},
      {.name = "a loss to nothing still asks",
       .player = {C(10, Hearts), C(7, Hearts)}, .dealer = {C(10, Clubs), C(9, Clubs)}, .keys = "xny",
       .money = 100, .bet = 100,
       .message = kLose, .tune = TuneHeard::Lose, .moneyAfter = 0,
       .playerFinal = 17, .dealerFinal = 19},
      {.name = "a win stops at the money's limit",
       .player = {C(10, Hearts), C(9, Hearts)}, .dealer = {C(10, Clubs), C(8, Clubs)}, .keys = "nn",
       .money = 20000, .bet = 20000,
       .message = kWon, .tune = TuneHeard::Win, .moneyAfter = 32767,
       .playerFinal = 19, .dealerFinal = 18},
      {.name = "an ace drawn by the player counts eleven",
       .player = {C(4, Hearts), C(3, Hearts)}, .dealer = {C(10, Clubs), C(9, Clubs)},
       .draws = {C(1, Spades)}, .keys = "yn" "n",
       .message = kLose, .tune = TuneHeard::Lose, .moneyAfter = 900,
       .playerFinal = 18, .dealerFinal = 19, .playerCardsDrawn = 1},
  };
  for (const auto& c : cases) {
    ScriptedDevice table;
    Play(c, table);
    const ScreenImage s = Screen();
    EXPECT_EQ(Text(s, 12, 14, 44), c.message) << c.name;
    EXPECT_EQ(Money, c.moneyAfter) << c.name;
    EXPECT_EQ(PlayerRunning, c.playerFinal) << c.name;
    EXPECT_EQ(DealerRunning, c.dealerFinal) << c.name;
    EXPECT_EQ(DealerBust, c.dealerFinal > 21) << c.name;
    // Four opening cards plus the draws. This catches a card taken needlessly or skipped, which
    // the totals alone might not explain.
    EXPECT_EQ(DeckPos, 4 + c.playerCardsDrawn + c.dealerCardsDrawn) << c.name;
    const std::string playerLine = "Al: " + std::to_string(c.playerFinal);
    // The last column is inclusive: "Al: 12" has six characters and runs from column 31 to 36.
    EXPECT_EQ(Text(s, 22, 31, 30 + static_cast<int>(playerLine.size())), playerLine) << c.name;
    const std::string dealerTotal = std::to_string(c.dealerFinal);
    EXPECT_EQ(Text(s, 23, 46, 45 + static_cast<int>(dealerTotal.size())), dealerTotal) << c.name;
    const auto notes = table.Notes();
    // Guards the index below. A failure here ends the whole test, so the remaining cases would not
    // run.
    ASSERT_FALSE(notes.empty()) << c.name;
    EXPECT_EQ(notes[0], FirstNoteOf(c.tune)) << c.name;
    // The last scripted key answers "Another Hand?". Both sides are raised to capitals so the
    // check doesn't depend on which case is stored.
    EXPECT_EQ(UpCase(Answer), UpCase(static_cast<std::uint8_t>(c.keys.back()))) << c.name;
    // Leftover keys would mean a question was skipped. In the five-card case "yyyn" leaves only
    // the n after three hits, so no fourth hit question may come.
    EXPECT_TRUE(table.ScriptDone()) << c.name << ": every key was asked for";
    EXPECT_EQ(BiosCursorType(), 0x0607) << c.name;
  }
}

TEST_F(Hands_, CardsLandInTheirPlacesAndTheHoleCardTurns) {
  // The player goes 2, 3, 5, 6, 4 and stops at five cards with 20. The dealer starts at 6, draws 9
  // for 15, then 10 for 25, so both hands show cards beyond the opening two.
  const HandCase c{.player = {C(2, Hearts), C(3, Hearts)},
                   .dealer = {C(4, Clubs), C(2, Clubs)},
                   .draws = {C(5, Hearts), C(6, Hearts), C(4, Hearts), C(9, Spades), C(10, Spades)},
                   .keys = "yyyn"};
  ScriptedDevice table;
  Play(c, table);
  const ScreenImage s = Screen();
  // Columns are counted in screen cells, not bytes: a suit sign takes one cell, although it is
  // several bytes long in the source. Each card is seven cells wide, and the player's third,
  // fourth and fifth start ten columns apart.
  EXPECT_EQ(Text(s, 5, 30, 36), "5♥   ♥ ");
  EXPECT_EQ(Text(s, 5, 40, 46), "6♥   ♥ ");
  EXPECT_EQ(Text(s, 5, 50, 56), "4♥   ♥ ");
  EXPECT_EQ(Text(s, 15, 20, 26), "4♣   ♣ ");  // the hole card, face up
  EXPECT_EQ(Text(s, 15, 10, 16), "2  ♣   ");
  EXPECT_EQ(Text(s, 15, 30, 36), "9♠   ♠ ");
  // The index 10 needs two cells, which moves the suit signs compared with the other faces.
  EXPECT_EQ(Text(s, 15, 40, 46), "10♠ ♠  ");
  // Three hit questions, then "Another Hand?": no fourth question came.
  EXPECT_TRUE(table.ScriptDone());
  // The hit questions were answered with y, so this n can only have come from the final question.
  EXPECT_EQ(Answer, 'n');
}

TEST_F(Hands_, TheDealersSixthToEighthCardsStayOnItsRows) {
  // 2 and 2, then 2, 2, 3 and four aces that all count one, and a 3: 18.
  const HandCase c{.player = {C(10, Hearts), C(13, Hearts)},
                   .dealer = {C(2, Hearts), C(2, Diamonds)},
                   .draws = {C(2, Clubs), C(2, Spades), C(3, Hearts), C(1, Hearts), C(1, Diamonds), C(1, Clubs),
                             C(1, Spades), C(3, Diamonds)},
                   .keys = "nn"};
  ScriptedDevice table;
  Play(c, table);
  EXPECT_EQ(DealerRunning, 18);
  // Four opening cards and eight draws, which gives the dealer ten cards in all.
  EXPECT_EQ(DeckPos, 12);
  // Every card's top-left index is readable, in the dealer's rows only, and
  // every card is whole but the two a ninth and tenth lie over.
  const ScreenImage s = Screen();
  // Seven cards stand ten columns apart and the eighth uses the free space at column 1. The ninth,
  // at 33 to 39, covers all but columns 30 to 32 of the card at 30. The tenth, at 43 to 49, does
  // the same to the card at 40. Three columns are still enough to read the index in the top left
  // corner.
  const struct {
    int column;
    int shown;  // columns of its top row left in view
    const char* top;
    const char* bottom;  // its last row, or "" where a later card lies over it
  } cards[] = {{10, 7, "2  ♥   ", "   ♥  2"}, {20, 7, "2  ♦   ", "   ♦  2"}, {30, 3, "2  ", ""},
               {40, 3, "2  ", ""},           {50, 7, "3  ♥   ", "   ♥  3"}, {60, 7, "A      ", "      A"},
               {70, 7, "A      ", "      A"}, {1, 7, "A      ", "      A"},  {33, 7, "A      ", "      A"},
               {43, 7, "3  ♦   ", "   ♦  3"}};
  for (const auto& card : cards) {
    EXPECT_EQ(Text(s, 15, card.column, card.column + card.shown - 1), card.top) << card.column;
    // A covered card has lost the index in its lower right corner, so there is no whole bottom row
    // to compare.
    if (*card.bottom != '\0') {
      EXPECT_EQ(Text(s, 19, card.column, card.column + 6), card.bottom) << card.column;
    }
  }
  // The dealer's cards fill rows 15 to 19. One drawn a row too high or too low, or spilling past
  // its own rows, would leave something other than a blank here.
  for (int r : {10, 11, 12, 13, 14, 20}) {
    // Rows between the hands and the one below the dealer's keep only what
    // the panels and labels put there.
    for (int col = 1; col <= 80; ++col) {
      if (r == 14 && col <= 9) continue;  // "DEALER : "
      // The panel's area is two columns wider than the 31-character message, one on each side, and
      // one row taller above and below it.
      if (r >= 11 && r <= 13 && col >= 13 && col <= 45) continue;  // the result panel
      EXPECT_EQ(CharAt(s, col, r), ' ') << col << "," << r;
    }
  }
}

}  // namespace
}  // namespace pc::test
