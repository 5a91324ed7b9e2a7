// The launcher window's layout as both windows draw it: the client area's
// rectangles at 100 % (96 dots per inch), the labels' colour and the
// buttons' control identifiers. Plain numbers, no toolkit types.
#pragma once

#include <cstdint>

namespace ui::layout {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  constexpr int right() const { return x + width; }    // one past the last column
  constexpr int bottom() const { return y + height; }  // one past the last row
  constexpr bool operator==(const Rect&) const = default;
};

// The client area when the background picture is missing.
inline constexpr int kDefaultWidth = 1042;
inline constexpr int kDefaultHeight = 710;

inline constexpr Rect kStartRect{713, 511, 218, 82};
inline constexpr Rect kMinimiseRect{880, 61, 29, 31};
inline constexpr Rect kCloseRect{912, 71, 29, 31};
inline constexpr Rect kProgressRect{246, 558, 451, 8};
inline constexpr Rect kStatusRect{245, 580, 500, 16};
inline constexpr Rect kRateRect{600, 533, 200, 16};
inline constexpr Rect kGameVersionRect{175, 628, 180, 16};
inline constexpr Rect kLatestVersionRect{175, 648, 180, 16};
inline constexpr Rect kBrowserRect{164, 122, 792, 387};

// The labels' text colour, 0xAARRGGBB: RGB 255, 215, 107.
inline constexpr uint32_t kLabelColor = 0xFFFFD76B;
// The labels' font size in points.
inline constexpr int kLabelPointSize = 9;

// The buttons' control identifiers, as WM_COMMAND names them.
inline constexpr uint32_t kMinimiseId = 1001;
inline constexpr uint32_t kStartId = 1002;
inline constexpr uint32_t kCloseId = 1005;

// The dots per inch of 100 %.
inline constexpr int kBaseDpi = 96;

// `value` at `dpi` (96 is 100 %), rounded to the nearest pixel.
constexpr int Scale(int value, int dpi) {
  long long scaled = static_cast<long long>(value) * dpi;
  return static_cast<int>(scaled >= 0 ? (scaled + kBaseDpi / 2) / kBaseDpi
                                      : -((-scaled + kBaseDpi / 2) / kBaseDpi));
}
// `rect` at `dpi`: its corners scaled, so scaled neighbours still meet.
constexpr Rect Scale(const Rect& rect, int dpi) {
  int x = Scale(rect.x, dpi);
  int y = Scale(rect.y, dpi);
  return Rect{x, y, Scale(rect.right(), dpi) - x, Scale(rect.bottom(), dpi) - y};
}

}  // namespace ui::layout
