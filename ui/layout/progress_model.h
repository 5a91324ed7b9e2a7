// The picture progress bar's rules, shared by both windows: its range and
// position, and how much of the bar the fill covers.
#pragma once

#include <cstdint>

namespace ui::layout {

class ProgressModel {
 public:
  // n > 0 gives the range 0 to n, otherwise n to 0. The position is kept.
  void SetRange(int32_t n);
  // Sets both bounds directly; the position is kept.
  void SetBounds(int32_t low, int32_t high);
  // When low <= n <= high: the position becomes n and true (the caller
  // redraws). Otherwise nothing changes and false.
  bool SetPos(int32_t n);

  int32_t low() const { return low_; }
  int32_t high() const { return high_; }
  int32_t pos() const { return pos_; }
  // Width of the fill for a bar `width` pixels wide: width x position /
  // (high - low) in single precision, truncated, at most `width`; 0 when
  // not positive or the range is empty.
  int FillWidth(int width) const;

 private:
  // The range of a bar that has not been given one.
  int32_t low_ = 1;
  int32_t high_ = 100;
  int32_t pos_ = 0;
};

}  // namespace ui::layout
