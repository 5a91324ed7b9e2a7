// The rules both windows share: the progress bar's range, position and
// fill, the buttons' state and command decoding, the window shape from the
// background's magenta, and scaling with the screen's dots per inch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/layout/button_rules.h"
#include "ui/layout/layout.h"
#include "ui/layout/progress_model.h"
#include "ui/layout/shape.h"

namespace ui::layout {
namespace {

TEST(ProgressModelTest, RangeAndPositionRules) {
  ProgressModel bar;
  EXPECT_FALSE(bar.SetPos(0));  // 1 to 100 before any range is given
  bar.SetRange(100);
  EXPECT_TRUE(bar.SetPos(100));
  EXPECT_FALSE(bar.SetPos(101));
  EXPECT_FALSE(bar.SetPos(-1));
  EXPECT_EQ(bar.pos(), 100);
  bar.SetRange(-1);  // -1 to 0; the range alone keeps the position
  EXPECT_EQ(bar.low(), -1);
  EXPECT_EQ(bar.high(), 0);
  EXPECT_EQ(bar.pos(), 100);
  EXPECT_TRUE(bar.SetPos(-1));
  EXPECT_EQ(bar.FillWidth(451), 0);  // a negative position fills nothing
  bar.SetRange(0);
  EXPECT_FALSE(bar.SetPos(1));
  EXPECT_TRUE(bar.SetPos(0));
  EXPECT_EQ(bar.FillWidth(451), 0);  // an empty range divides by nothing
}

TEST(ProgressModelTest, FillWidthAtTheEdges) {
  struct Case {
    int32_t low, high, pos;
    int width, fill;
  } cases[] = {
      {0, 100, 0, 451, 0},
      {0, 100, 100, 451, 451},
      {0, 3000000, 1500000, 451, 225},  // 225.5 truncated
      {0, 451, 1, 451, 1},
      {0, 2147483647, 2147483647, 451, 451},
      {-2147483647 - 1, 2147483647, 2147483647, 451, 225},  // the span is taken as 64 bits
      {10, 20, 20, 100, 100},  // the position over the span, not over (pos - low)
      {0, 1000, 999, 902, 901},
  };
  for (const Case& c : cases) {
    ProgressModel bar;
    bar.SetBounds(c.low, c.high);
    ASSERT_TRUE(bar.SetPos(c.pos));
    EXPECT_EQ(bar.FillWidth(c.width), c.fill) << c.low << ".." << c.high << " at " << c.pos;
  }
  ProgressModel over;  // position 15 of a 10-wide span would overflow the bar
  over.SetBounds(10, 20);
  ASSERT_TRUE(over.SetPos(15));
  EXPECT_EQ(over.FillWidth(100), 100);
}

TEST(ButtonRulesTest, StateAndCommand) {
  EXPECT_EQ(ChooseButtonState(false, true, true), ButtonState::kDisabled);
  EXPECT_EQ(ChooseButtonState(true, true, true), ButtonState::kPressed);
  EXPECT_EQ(ChooseButtonState(true, false, true), ButtonState::kHover);
  EXPECT_EQ(ChooseButtonState(true, false, false), ButtonState::kNormal);

  struct Case {
    uint64_t command;
    uint32_t button;
  } cases[] = {
      {kStartId, kStartId},
      {(5u << 16) | kCloseId, kCloseId},  // a double click counts as a click
      {(1u << 16) | kStartId, 0},         // another notification code
      {1003, 0},                          // another control
      {(uint64_t{1} << 32) | kMinimiseId, kMinimiseId},  // only the low 32 bits count
  };
  for (const Case& c : cases) EXPECT_EQ(ClickedButton(c.command), c.button) << c.command;
}

// A picture from rows of letters: 'm' magenta, anything else opaque grey.
std::vector<uint32_t> Picture(const std::vector<std::string>& rows) {
  std::vector<uint32_t> pixels;
  for (const std::string& row : rows) {
    for (char c : row) pixels.push_back(c == 'm' ? 0xFFFF00FF : 0xFF808080);
  }
  return pixels;
}

TEST(ShapeTest, RunsOfNonMagentaInBands) {
  // Cut corners and a hole in the middle: the rows that repeat the row
  // above grow its band.
  std::vector<std::string> rows = {"mxxxm", "xxxxx", "xxmxx", "xxmxx", "xxxxx"};
  std::vector<uint32_t> pixels = Picture(rows);
  std::vector<Rect> expected = {{1, 0, 3, 1}, {0, 1, 5, 1}, {0, 2, 2, 2}, {3, 2, 2, 2},
                                {0, 4, 5, 1}};
  EXPECT_EQ(ShapeRects(pixels.data(), 5, 5, 5), expected);

  // Alpha does not matter; the stride skips what lies past the width.
  std::vector<uint32_t> strided = {0x00FF00FF, 0x00123456, 0xFFFF00FF,
                                   0x7FFF00FF, 0xFF000000, 0xFFFF00FF};
  EXPECT_EQ(ShapeRects(strided.data(), 2, 2, 3), (std::vector<Rect>{{1, 0, 1, 2}}));

  std::vector<uint32_t> all = Picture({"mm", "mm"});
  EXPECT_TRUE(ShapeRects(all.data(), 2, 2, 2).empty());
  std::vector<uint32_t> none = Picture({"xx", "xx", "xx"});
  EXPECT_EQ(ShapeRects(none.data(), 2, 3, 2), (std::vector<Rect>{{0, 0, 2, 3}}));
}

TEST(ScaleTest, RectanglesAndShapeScaleTogether) {
  EXPECT_EQ(Scale(kProgressRect, 96), kProgressRect);
  EXPECT_EQ(Scale(kProgressRect, 192), (Rect{492, 1116, 902, 16}));
  // At 150 % odd sizes round at the corners, so neighbours still meet.
  Rect left{0, 0, 3, 3};
  Rect right{3, 0, 3, 3};
  EXPECT_EQ(Scale(left, 144).right(), Scale(right, 144).x);
  EXPECT_EQ(Scale(right, 144), (Rect{5, 0, 4, 5}));
  std::vector<uint32_t> pixels = Picture({"mx", "xx"});
  EXPECT_EQ(ScaleShape(ShapeRects(pixels.data(), 2, 2, 2), 192),
            (std::vector<Rect>{{2, 0, 2, 2}, {0, 2, 4, 2}}));
}

}  // namespace
}  // namespace ui::layout
