// SPDX-License-Identifier: GPL-2.0-or-later
#include "raster/picture.h"

#include <algorithm>

#include "console/blink.h"
#include "console/cells.h"
#include "console/palette.h"
#include "raster/font.h"

namespace host {
namespace {

constexpr Pixel kBlack = 0x000000;

// The line-drawing codes, whose ninth dot repeats the eighth so that their
// lines join across cells; every other code's ninth dot is blank.
constexpr bool JoinsRight(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

// Channel sums weighted out of 256 x 256, rounded to a pixel.
constexpr Pixel Blend(unsigned r, unsigned g, unsigned b) {
  constexpr unsigned kHalf = 1u << 15;
  return (((r + kHalf) >> 16) << 16) | (((g + kHalf) >> 16) << 8) | ((b + kHalf) >> 16);
}

// The largest whole multiple of the 4:3 size that fits in width x height;
// 0 when not even one does.
int LargestWholeScale(int width, int height) {
  return std::max(0, std::min(width / kShownWidth, height / kShownHeight));
}

}  // namespace

TextPicture::TextPicture()
    : dots_(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, kBlack),
      cells_(static_cast<std::size_t>(pc::kColumns) * pc::kRows) {}

std::vector<Rect> TextPicture::Update(const pc::Frame& frame, bool blinkShown, bool cursorShown) {
  const pc::ScreenImage& image = *frame.cells;
  const bool cursorOnScreen = frame.cursorColumn >= 0 && frame.cursorColumn < pc::kColumns &&
                              frame.cursorRow >= 0 && frame.cursorRow < pc::kRows;
  const int first = std::max(frame.cursorFirstLine, 0);
  const int last = std::min(frame.cursorLastLine, pc::kCellLines - 1);
  const bool cursorExists = frame.cursor != pc::CursorLook::Hidden && cursorOnScreen && first <= last;
  cursorAt_ = cursorExists ? pc::CellIndex(frame.cursorColumn, frame.cursorRow) : -1;

  std::vector<Rect> changed;
  blinking_ = 0;
  for (int row = 0; row < pc::kRows; ++row) {
    int from = pc::kColumns, to = -1;
    for (int column = 0; column < pc::kColumns; ++column) {
      const int at = pc::CellIndex(column, row);
      Cell cell;
      cell.code = pc::CodeAt(image, at);
      cell.attribute = pc::AttributeAt(image, at);
      // A blinking cell that looks the same in both phases wakes nobody.
      if (pc::BlinksVisibly(cell.code, cell.attribute)) {
        ++blinking_;
        cell.blinkShown = blinkShown;
      }
      if (at == cursorAt_ && cursorShown) {
        cell.cursorFirst = first;
        cell.cursorLast = last;
      }
      Cell& shown = cells_[static_cast<std::size_t>(at)];
      if (painted_ && cell == shown) continue;
      shown = cell;
      Paint(column, row, cell);
      from = std::min(from, column);
      to = std::max(to, column);
    }
    if (to >= from)
      changed.push_back(Rect{from * kCellDots, row * pc::kCellLines, (to - from + 1) * kCellDots, pc::kCellLines});
  }
  painted_ = true;
  return changed;
}

void TextPicture::Paint(int column, int row, const Cell& cell) {
  const Pixel fg = PixelOf(pc::kPalette[pc::Foreground(cell.attribute)]);
  const Pixel bg = PixelOf(pc::kPalette[pc::Background(cell.attribute)]);
  const bool glyphShown = cell.blinkShown;
  const Glyph& glyph = kFont[cell.code];
  for (int line = 0; line < pc::kCellLines; ++line) {
    Pixel* out = &dots_[static_cast<std::size_t>(row * pc::kCellLines + line) * kPictureWidth +
                        static_cast<std::size_t>(column) * kCellDots];
    // The cursor covers whole scan lines of the cell in its foreground colour.
    if (line >= cell.cursorFirst && line <= cell.cursorLast) {
      std::fill(out, out + kCellDots, fg);
      continue;
    }
    const unsigned bits = glyphShown ? glyph[static_cast<std::size_t>(line)] : 0u;
    for (int dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80u >> dot)) != 0 ? fg : bg;
    out[8] = JoinsRight(cell.code) && (bits & 1u) != 0 ? fg : bg;
  }
}

bool UpdateBlinkPhases(const TextPicture& picture, pc::Time start, pc::Time t, bool& textShown,
                       bool& cursorShown) {
  const bool text = pc::BlinkPhaseAt(start, t, pc::kTextBlinkHalf).shown;
  const bool cursor = pc::BlinkPhaseAt(start, t, pc::kCursorBlinkHalf).shown;
  const bool changed =
      (text != textShown && picture.HasVisibleBlink()) || (cursor != cursorShown && picture.HasCursor());
  textShown = text;
  cursorShown = cursor;
  return changed;
}

std::optional<pc::Time> NextVisibleBlink(const TextPicture& picture, pc::Time start, pc::Time t) {
  std::optional<pc::Time> next;
  if (picture.HasVisibleBlink()) next = pc::BlinkPhaseAt(start, t, pc::kTextBlinkHalf).nextChange;
  if (picture.HasCursor()) {
    const pc::Time cursor = pc::BlinkPhaseAt(start, t, pc::kCursorBlinkHalf).nextChange;
    next = next ? std::min(*next, cursor) : cursor;
  }
  return next;
}

Layout LayoutFor(int windowWidth, int windowHeight) {
  Layout layout;
  layout.windowWidth = std::max(windowWidth, 0);
  layout.windowHeight = std::max(windowHeight, 0);
  layout.scale = LargestWholeScale(layout.windowWidth, layout.windowHeight);
  int w, h;
  if (layout.scale > 0) {
    w = kShownWidth * layout.scale;
    h = kShownHeight * layout.scale;
  } else if (layout.windowWidth * kShownHeight <= layout.windowHeight * kShownWidth) {
    w = layout.windowWidth;
    h = w * kShownHeight / kShownWidth;
  } else {
    h = layout.windowHeight;
    w = h * kShownWidth / kShownHeight;
  }
  layout.picture = Rect{(layout.windowWidth - w) / 2, (layout.windowHeight - h) / 2, w, h};
  return layout;
}

std::vector<Scaler::Tap> Scaler::TapsFor(int sourceSize, int targetSize) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(targetSize, 0)));
  // Pixel t covers source [t*S/T, (t+1)*S/T); measured in 1/T of a dot.
  const long s = sourceSize, t = targetSize;
  for (long i = 0; i < t; ++i) {
    Tap& tap = taps[static_cast<std::size_t>(i)];
    const long from = i * s, to = (i + 1) * s;
    tap.first = static_cast<int>(from / t);
    const int lastDot = static_cast<int>((to - 1) / t);
    tap.count = lastDot - tap.first + 1;
    if (tap.count > 4) {
      // Far smaller than the picture: the dot at the pixel's middle.
      tap.first = static_cast<int>((from + to) / 2 / t);
      tap.count = 1;
      tap.weights[0] = 256;
      continue;
    }
    int sum = 0, heaviest = 0;
    for (int k = 0; k < tap.count; ++k) {
      const long dot = tap.first + k;
      const long overlap = std::min(to, (dot + 1) * t) - std::max(from, dot * t);
      tap.weights[k] = static_cast<int>(overlap * 256 / s);
      sum += tap.weights[k];
      if (tap.weights[k] > tap.weights[heaviest]) heaviest = k;
    }
    tap.weights[heaviest] += 256 - sum;
  }
  return taps;
}

bool Scaler::SameTap(const Tap& a, const Tap& b) {
  return a.first == b.first && a.count == b.count && std::equal(a.weights, a.weights + a.count, b.weights);
}

Scaler::Scaler(const Layout& layout)
    : layout_(layout),
      columns_(TapsFor(kPictureWidth, layout.picture.w)),
      lines_(TapsFor(kPictureHeight, layout.picture.h)) {}

Rect Scaler::Draw(const TextPicture& picture, Rect dots, Pixel* pixels, int pitch) const {
  const Rect& p = layout_.picture;
  if (p.w <= 0 || p.h <= 0) return Rect{};
  const auto span = [](int from, int size, int source, int target, int& first, int& end) {
    first = static_cast<int>(static_cast<long>(from) * target / source);
    end = static_cast<int>((static_cast<long>(from + size) * target + source - 1) / source);
    first = std::clamp(first, 0, target);
    end = std::clamp(end, first, target);
  };
  int x0, x1, y0, y1;
  span(dots.x, dots.w, kPictureWidth, p.w, x0, x1);
  span(dots.y, dots.h, kPictureHeight, p.h, y0, y1);
  const Pixel* source = picture.Dots();
  for (int y = y0; y < y1; ++y) {
    const Tap& down = lines_[static_cast<std::size_t>(y)];
    Pixel* out = pixels + static_cast<std::size_t>(p.y + y) * pitch + p.x;
    // Most lines of pixels take the same dots as the line above them.
    if (y > y0 && SameTap(down, lines_[static_cast<std::size_t>(y - 1)])) {
      std::copy(out - pitch + x0, out - pitch + x1, out + x0);
      continue;
    }
    if (layout_.scale > 0) {
      // A whole multiple across: each dot is `scale` pixels, so its colour is
      // worked out once.
      const int k = layout_.scale;
      const Pixel* line = source + static_cast<std::size_t>(down.first) * kPictureWidth;
      for (int dot = x0 / k; dot < x1 / k; ++dot) {
        Pixel colour = line[dot];
        if (down.count > 1) {
          unsigned r = 0, g = 0, b = 0;
          for (int j = 0; j < down.count; ++j) {
            const Pixel c = line[static_cast<std::size_t>(j) * kPictureWidth + dot];
            const auto w = static_cast<unsigned>(down.weights[j]);
            r += ((c >> 16) & 0xFF) * w;
            g += ((c >> 8) & 0xFF) * w;
            b += (c & 0xFF) * w;
          }
          colour = Blend(r << 8, g << 8, b << 8);
        }
        std::fill_n(out + dot * k, k, colour);
      }
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      const Tap& across = columns_[static_cast<std::size_t>(x)];
      if (down.count == 1 && across.count == 1) {
        out[x] = source[static_cast<std::size_t>(down.first) * kPictureWidth + across.first];
        continue;
      }
      unsigned r = 0, g = 0, b = 0;
      for (int j = 0; j < down.count; ++j) {
        const Pixel* line = source + static_cast<std::size_t>(down.first + j) * kPictureWidth + across.first;
        for (int i = 0; i < across.count; ++i) {
          const auto w = static_cast<unsigned>(down.weights[j] * across.weights[i]);
          r += ((line[i] >> 16) & 0xFF) * w;
          g += ((line[i] >> 8) & 0xFF) * w;
          b += (line[i] & 0xFF) * w;
        }
      }
      out[x] = Blend(r, g, b);
    }
  }
  return Rect{p.x + x0, p.y + y0, x1 - x0, y1 - y0};
}

void Scaler::DrawAll(const TextPicture& picture, Pixel* pixels, int pitch) const {
  for (int y = 0; y < layout_.windowHeight; ++y) {
    Pixel* row = pixels + static_cast<std::size_t>(y) * pitch;
    std::fill(row, row + layout_.windowWidth, kBlack);
  }
  Draw(picture, Rect{0, 0, kPictureWidth, kPictureHeight}, pixels, pitch);
}

}  // namespace host
