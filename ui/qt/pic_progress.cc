// The picture progress bar: range and position rules and stretched painting.
#include "ui/qt/pic_progress.h"

#include <QPainter>

namespace ui {

CPicProgress::CPicProgress(QWidget* parent) : QWidget(parent) {
  // Painting covers every pixel (the track), so nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CPicProgress::SetPictures(const QPixmap& track, const QPixmap& fill) {
  track_ = track;
  fill_ = fill;
  update();
}

void CPicProgress::SetRange(int32_t n) {
  if (n > 0) {
    SetBounds(0, n);
  } else {
    SetBounds(n, 0);
  }
}

void CPicProgress::SetBounds(int32_t low, int32_t high) {
  low_ = low;
  high_ = high;
}

bool CPicProgress::SetPos(int32_t n) {
  if (n < low_ || n > high_) return false;
  pos_ = n;
  update();
  return true;
}

int CPicProgress::FillWidth(int width) const {
  int64_t span = static_cast<int64_t>(high_) - low_;
  if (span == 0) return 0;
  float fraction = static_cast<float>(pos_) / static_cast<float>(span);
  float fill = static_cast<float>(width) * fraction;
  if (!(fill > 0.0f)) return 0;
  return fill >= static_cast<float>(width) ? width : static_cast<int>(fill);
}

void CPicProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int w = width();
  int h = height();
  if (!track_.isNull()) painter.drawPixmap(QRect(0, 0, w, h), track_);
  int f = FillWidth(w);
  if (f > 0 && !fill_.isNull()) painter.drawPixmap(QRect(0, 0, f, h), fill_);
}

}  // namespace ui
