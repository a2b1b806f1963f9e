// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a cell's bytes, and which blinking cells can be seen to blink.
#include <gtest/gtest.h>

#include "console/cells.h"

namespace pc {
namespace {

// Checks how a cell's position maps to its two bytes in a screen image, how an attribute byte
// splits into colours and blink, and when a blink can be seen. The helpers are plain calculations
// on an index, a byte or an image, so no console or device is started. Positions here count from
// 0.
TEST(Cells, AreTwoBytesEachRowByRowCharacterFirst) {
  EXPECT_EQ(CellIndex(0, 0), 0);
  EXPECT_EQ(CellIndex(79, 0), 79);
  EXPECT_EQ(CellIndex(0, 1), 80);
  EXPECT_EQ(CellIndex(79, 24), 1999);
  EXPECT_EQ(CodeByte(CellIndex(79, 24)), static_cast<std::size_t>(kImageBytes - 2));
  EXPECT_EQ(AttributeByte(CellIndex(79, 24)), static_cast<std::size_t>(kImageBytes - 1));
  ScreenImage image{};
  // Column 1 of row 1 is cell 81, so its character is byte 162 and its attribute byte 163.
  image[2 * 81] = 'Q';
  image[2 * 81 + 1] = 0x9E;
  EXPECT_EQ(CodeAt(image, CellIndex(1, 1)), 'Q');
  EXPECT_EQ(AttributeAt(image, CellIndex(1, 1)), 0x9E);
}

TEST(Cells, AnAttributeIsItsForegroundBackgroundAndBlink) {
  // 0xBC is 1011 1100 in binary: the low four bits give 12, the next three give 3, and the top bit
  // is the blink.
  EXPECT_EQ(Foreground(0xBC), 12);
  EXPECT_EQ(Background(0xBC), 3);
  EXPECT_TRUE(BlinkBit(0xBC));
  EXPECT_FALSE(BlinkBit(0x7F));
  EXPECT_EQ(Attribute(12, 3, true), 0xBC);
  EXPECT_EQ(Attribute(15, 7, false), 0x7F);
  for (int a = 0; a < 256; ++a) {
    const auto attribute = static_cast<std::uint8_t>(a);
    EXPECT_EQ(Attribute(Foreground(attribute), Background(attribute), BlinkBit(attribute)), attribute) << a;
  }
}

// Blinking hides the foreground, so nothing changes if the glyph has no dots or both colours
// match: 0xF7 is 7 on 7, while 0x99 is 9 on 1.
TEST(Cells, OnlyAGlyphWithDotsInAColourOfItsOwnBlinksVisibly) {
  struct Case {
    const char* name;
    std::uint8_t code, attribute;
    bool visible;
  } cases[] = {
      {"white on blue", 'A', 0x9F, true},
      {"not blinking", 'A', 0x1F, false},
      {"a space", ' ', 0x9F, false},
      {"NUL", 0, 0x9F, false},
      {"255", 255, 0x9F, false},
      {"blue on blue", 'A', 0x91, false},
      {"light blue on blue", 'A', 0x99, true},
      {"black on black", 'A', 0x80, false},
      {"dark grey on black", 'A', 0x88, true},
      {"grey on grey", 'A', 0xF7, false},
      {"a full block, red on red", 0xDB, 0xC4, false},
      {"a full block, magenta on red", 0xDB, 0xC5, true},
  };
  for (const Case& c : cases) EXPECT_EQ(BlinksVisibly(c.code, c.attribute), c.visible) << c.name;
}

}  // namespace
}  // namespace pc
