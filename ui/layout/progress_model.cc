// The progress bar's range, position and fill rules.
#include "ui/layout/progress_model.h"

namespace ui::layout {

void ProgressModel::SetRange(int32_t n) {
  if (n > 0) {
    SetBounds(0, n);
  } else {
    SetBounds(n, 0);
  }
}

void ProgressModel::SetBounds(int32_t low, int32_t high) {
  low_ = low;
  high_ = high;
}

bool ProgressModel::SetPos(int32_t n) {
  if (n < low_ || n > high_) return false;
  pos_ = n;
  return true;
}

int ProgressModel::FillWidth(int width) const {
  int64_t span = static_cast<int64_t>(high_) - low_;
  if (span == 0) return 0;
  float fraction = static_cast<float>(pos_) / static_cast<float>(span);
  float fill = static_cast<float>(width) * fraction;
  if (!(fill > 0.0f)) return 0;
  return fill >= static_cast<float>(width) ? width : static_cast<int>(fill);
}

}  // namespace ui::layout
