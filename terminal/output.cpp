// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/output.h"

#include <algorithm>
#include <utility>

#include "console/blink.h"
#include "console/cells.h"
#include "console/cp437.h"

namespace host {

namespace {

// The 256-colour palette past its first sixteen, as xterm defines it and
// every terminal with 256 colours follows.
pc::Rgb PaletteEntry(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  static constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

int PackedRgb(pc::Rgb rgb) { return rgb.r << 16 | rgb.g << 8 | rgb.b; }

std::string DirectColour(const char* which, int rgb) {
  return "\x1b[" + std::string(which) + ";2;" + std::to_string(rgb >> 16 & 0xFF) + ";" +
         std::to_string(rgb >> 8 & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

}  // namespace

ColourMode ChooseColourMode(const TerminalColours& terminal, std::optional<ColourMode> chosen) {
  if (chosen) return *chosen;
  if (!terminal.noColour.empty()) return ColourMode::Mono;
  if (terminal.rgb || terminal.term.find("-direct") != std::string_view::npos ||
      terminal.colourTerm == "truecolor" || terminal.colourTerm == "24bit")
    return ColourMode::Direct;
  if (terminal.colours >= 256) return ColourMode::Cube256;
  if (terminal.colours >= 16) return ColourMode::Sixteen;
  if (terminal.colours >= 8) return ColourMode::Eight;
  return ColourMode::Mono;
}

int NearestCubeColour(pc::Rgb rgb) {
  int best = 16;
  int bestDistance = 1 << 30;
  for (int index = 16; index < 256; ++index) {
    const pc::Rgb entry = PaletteEntry(index);
    const int dr = entry.r - rgb.r, dg = entry.g - rgb.g, db = entry.b - rgb.b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

int AnsiColour(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] + (pc & 8);
}

CellLook LookOf(std::uint8_t attribute, ColourMode mode, BlinkBy blink) {
  const int fg = pc::Foreground(attribute);
  const int bg = pc::Background(attribute);
  CellLook look;
  look.blink = blink == BlinkBy::Terminal && pc::BlinkBit(attribute);
  switch (mode) {
    case ColourMode::Direct:
      look.foreground = PackedRgb(pc::kPalette[fg]);
      look.background = PackedRgb(pc::kPalette[bg]);
      break;
    case ColourMode::Cube256:
      look.foreground = NearestCubeColour(pc::kPalette[fg]);
      look.background = NearestCubeColour(pc::kPalette[bg]);
      break;
    case ColourMode::Sixteen:
      look.foreground = AnsiColour(fg);
      look.background = AnsiColour(bg);
      break;
    case ColourMode::Eight:
      look.foreground = AnsiColour(fg & 7);
      look.background = AnsiColour(bg);
      look.bold = (fg & 8) != 0;
      break;
    case ColourMode::Mono:
      // What a monochrome monitor makes of it: any background shows as
      // inverse video, a bright foreground as bold.
      look.bold = (fg & 8) != 0;
      look.reverse = bg != 0;
      break;
  }
  return look;
}

char32_t GlyphOf(std::uint8_t code) {
  if (pc::IsBlankCode(code)) return U' ';
  return pc::Cp437ToUnicode(code);
}

std::string WithoutPadding(std::string_view capability) {
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      const std::size_t close = capability.find('>', i + 2);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

// ---------------------------------------------------------------------------

Canvas::Canvas(ColourMode mode, BlinkBy blink, TerminalStrings strings, Glyphs glyphs, pc::Time blinkStart)
    : mode_(mode), blinkBy_(blink), strings_(std::move(strings)), glyphs_(std::move(glyphs)), blinkStart_(blinkStart) {
  for (int attribute = 0; attribute < 256; ++attribute)
    looks_[attribute] = LookOf(static_cast<std::uint8_t>(attribute), mode_, blinkBy_);
  Resize(pc::kColumns, pc::kRows);
}

void Canvas::Resize(int columns, int rows) {
  columns_ = std::max(columns, pc::kColumns);
  rows_ = std::max(rows, pc::kRows);
  left_ = (columns_ - pc::kColumns) / 2;
  top_ = (rows_ - pc::kRows) / 2;
  moves_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), std::string());
  Forget();
}

void Canvas::Forget() {
  valid_ = false;
  lookKnown_ = false;
  atKnown_ = false;
}

// The console's rule, but for Mono: it shows no colours, so a glyph in its
// background's colour is seen there too.
bool Canvas::Blinks(std::uint8_t code, std::uint8_t attribute) const {
  if (blinkBy_ != BlinkBy::Game) return false;
  if (mode_ == ColourMode::Mono) return pc::BlinkBit(attribute) && !pc::IsBlankCode(code);
  return pc::BlinksVisibly(code, attribute);
}

std::string Canvas::Draw(const pc::ScreenImage& cells, int cursorColumn, int cursorRow, pc::Time now) {
  std::string out;
  const pc::BlinkPhase phase = pc::BlinkPhaseAt(blinkStart_, now, pc::kTextBlinkHalf);
  const bool whole = !valid_;
  if (whole) ClearAll(out);
  int blinking = 0;
  for (int at = 0; at < pc::kColumns * pc::kRows; ++at) {
    const std::uint8_t code = pc::CodeAt(cells, at);
    const std::uint8_t attribute = pc::AttributeAt(cells, at);
    blinking += Blinks(code, attribute) ? 1 : 0;
    if (!whole && !Changed(cells, at, phase.shown)) continue;
    const int row = top_ + at / pc::kColumns;
    const int column = left_ + at % pc::kColumns;
    StepTo(out, row, column, cells, phase.shown);
    if (const int run = BlankRun(cells, at, whole, phase.shown); run > 0) {
      // Blanks in one background, as a new colour or a blink's hidden half
      // leaves them, go as one erase.
      MoveTo(out, row, column);
      SetLook(out, looks_[attribute]);
      out += Erase(run);
      // The cursor stays; from here a move costs less than the blanks again.
      atKnown_ = false;
      for (int next = at + 1; next < at + run; ++next)
        blinking += Blinks(pc::CodeAt(cells, next), pc::AttributeAt(cells, next)) ? 1 : 0;
      at += run - 1;
      continue;
    }
    Put(out, row, column, looks_[attribute], Shown(code, attribute, phase.shown));
  }
  shown_ = cells;
  valid_ = true;
  blinkShown_ = phase.shown;
  blinkEnds_ = phase.nextChange;
  blinking_ = blinking;
  cursorColumn_ = std::clamp(cursorColumn, 0, pc::kColumns - 1);
  cursorRow_ = std::clamp(cursorRow, 0, pc::kRows - 1);
  MoveTo(out, top_ + cursorRow_, left_ + cursorColumn_);
  return out;
}

std::string Canvas::Blink(pc::Time now) {
  if (!NextBlink() || now < blinkEnds_) return {};
  // Drawn over itself, only the blink's change differs.
  return Draw(shown_, cursorColumn_, cursorRow_, now);
}

std::optional<pc::Time> Canvas::NextBlink() const {
  if (!valid_ || blinking_ == 0) return std::nullopt;
  return blinkEnds_;
}

// Filling in the terminal's string each time would cost more than all the
// rest of a frame.
const std::string& Canvas::Move(int row, int column) {
  std::string& move = moves_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + column];
  if (move.empty() && strings_.moveTo) move = strings_.moveTo(row, column);
  return move;
}

const std::string& Canvas::Erase(int count) {
  std::string& erase = erases_[count];
  if (erase.empty()) erase = strings_.erase(count);
  return erase;
}

void Canvas::MoveTo(std::string& out, int row, int column) {
  if (atKnown_ && atRow_ == row && atColumn_ == column) return;
  out += Move(row, column);
  atKnown_ = true;
  atRow_ = row;
  atColumn_ = column;
}

// What a cell shows in the blink's half `blinkShown`.
const std::string& Canvas::Shown(std::uint8_t code, std::uint8_t attribute, bool blinkShown) const {
  static const std::string kBlank = " ";
  return Blinks(code, attribute) && !blinkShown ? kBlank : glyphs_[code];
}

// The terminal shows the cell otherwise than it must in the half `blinkShown`.
bool Canvas::Changed(const pc::ScreenImage& cells, int at, bool blinkShown) const {
  const std::uint8_t code = pc::CodeAt(cells, at);
  const std::uint8_t attribute = pc::AttributeAt(cells, at);
  return code != pc::CodeAt(shown_, at) || attribute != pc::AttributeAt(shown_, at) ||
         (Blinks(code, attribute) && blinkShown != blinkShown_);
}

// How many cells from `at` on, along its row, are blanks to be drawn in one
// background, when erasing them costs less than writing them; else 0.
int Canvas::BlankRun(const pc::ScreenImage& cells, int at, bool whole, bool blinkShown) {
  const CellLook& look = looks_[pc::AttributeAt(cells, at)];
  const bool erases = strings_.erase && !look.reverse && (strings_.backColourErase || mode_ == ColourMode::Mono);
  if (!erases) return 0;
  int run = 0;
  for (int next = at; next < (at / pc::kColumns + 1) * pc::kColumns; ++next, ++run) {
    const std::uint8_t code = pc::CodeAt(cells, next);
    const std::uint8_t attribute = pc::AttributeAt(cells, next);
    if (Shown(code, attribute, blinkShown) != " " || looks_[attribute].background != look.background ||
        looks_[attribute].reverse || !(whole || Changed(cells, next, blinkShown)))
      break;
  }
  // No erase is shorter than "\x1b[5X".
  if (run < 5) return 0;
  const int row = top_ + at / pc::kColumns;
  const int after = left_ + at % pc::kColumns + run;
  const std::size_t cost = Erase(run).size() + (after < columns_ ? Move(row, after).size() : 0);
  return cost < static_cast<std::size_t>(run) ? run : 0;
}

// A few cells on along the row, writing the unchanged ones between again
// costs less than moving there, when they look as the cursor's colours do.
void Canvas::StepTo(std::string& out, int row, int column, const pc::ScreenImage& cells, bool blinkShown) {
  if (!atKnown_ || atRow_ != row || column <= atColumn_ || atColumn_ < left_ || !strings_.moveTo || !lookKnown_)
    return;
  const std::string& move = Move(row, column);
  std::string between;
  for (int c = atColumn_; c < column; ++c) {
    const int at = pc::CellIndex(c - left_, row - top_);
    const std::uint8_t code = pc::CodeAt(cells, at);
    const std::uint8_t attribute = pc::AttributeAt(cells, at);
    if (looks_[attribute] != look_) return;
    between += Shown(code, attribute, blinkShown);
    if (between.size() >= move.size()) return;
  }
  out += between;
  atColumn_ = column;
}

std::string Canvas::Foreground(int colour) const {
  if (mode_ == ColourMode::Direct) return DirectColour("38", colour);
  return strings_.foreground ? strings_.foreground(colour) : std::string();
}

std::string Canvas::Background(int colour) const {
  if (mode_ == ColourMode::Direct) return DirectColour("48", colour);
  return strings_.background ? strings_.background(colour) : std::string();
}

// Bold, blink and reverse can only be switched off all together, and the
// colours with them.
void Canvas::SetLook(std::string& out, const CellLook& look) {
  if (!lookKnown_ || (look_.bold && !look.bold) || (look_.blink && !look.blink) || (look_.reverse && !look.reverse)) {
    out += strings_.reset;
    look_ = CellLook{};
    lookKnown_ = true;
  }
  if (look.bold && !look_.bold) out += strings_.bold;
  if (look.blink && !look_.blink) out += strings_.blink;
  if (look.reverse && !look_.reverse) out += strings_.reverse;
  if (look.foreground != look_.foreground && look.foreground >= 0) out += Foreground(look.foreground);
  if (look.background != look_.background && look.background >= 0) out += Background(look.background);
  look_ = look;
}

// One glyph at a terminal cell. A terminal that wraps at once would scroll
// on its bottom-right cell, unless its margins can be turned off for it.
void Canvas::Put(std::string& out, int row, int column, const CellLook& look, const std::string& glyph) {
  const bool corner = row == rows_ - 1 && column == columns_ - 1 && strings_.autoMargins && !strings_.lateWrap;
  if (corner && strings_.marginsOff.empty()) return;
  MoveTo(out, row, column);
  SetLook(out, look);
  if (corner) out += strings_.marginsOff;
  out += glyph;
  if (corner) out += strings_.marginsOn;
  ++atColumn_;
  // Past the last column the terminal's idea of the cursor differs.
  if (atColumn_ >= columns_) atKnown_ = false;
}

// A clean screen, black in the margins around the game's.
void Canvas::ClearAll(std::string& out) {
  lookKnown_ = false;
  // The console's own start: light grey on black.
  const CellLook& black = looks_[0x07];
  SetLook(out, black);
  atKnown_ = false;
  const bool fills = mode_ == ColourMode::Mono || strings_.backColourErase;
  if (fills && !strings_.clear.empty()) {
    out += strings_.clear;
    return;
  }
  for (int row = 0; row < rows_; ++row) {
    const bool inside = row >= top_ && row < top_ + pc::kRows;
    for (int column = 0; column < columns_; ++column)
      if (!inside || column < left_ || column >= left_ + pc::kColumns) Put(out, row, column, black, " ");
  }
}

}  // namespace host
