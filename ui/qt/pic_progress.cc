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

void CPicProgress::SetRange(int32_t n) { model_.SetRange(n); }

void CPicProgress::SetBounds(int32_t low, int32_t high) { model_.SetBounds(low, high); }

bool CPicProgress::SetPos(int32_t n) {
  if (!model_.SetPos(n)) return false;
  update();
  return true;
}

int CPicProgress::FillWidth(int width) const { return model_.FillWidth(width); }

void CPicProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  int w = width();
  int h = height();
  if (!track_.isNull()) painter.drawPixmap(QRect(0, 0, w, h), track_);
  int f = FillWidth(w);
  if (f > 0 && !fill_.isNull()) painter.drawPixmap(QRect(0, 0, f, h), fill_);
}

}  // namespace ui
