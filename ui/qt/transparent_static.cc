// The transparent label: only its text is painted.
#include "ui/qt/transparent_static.h"

#include <QPainter>
#include <algorithm>

namespace ui {

CTransparentStatic::CTransparentStatic(QWidget* parent) : QWidget(parent) {
  // Not opaque: Qt paints the parent's background under it on every update.
  setAttribute(Qt::WA_TranslucentBackground, false);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void CTransparentStatic::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void CTransparentStatic::SetElideWidth(int pixels) {
  elide_width_ = pixels;
  update();
}

int CTransparentStatic::TextWidth() const {
  return elide_width_ > 0 ? std::min(elide_width_, width()) : width();
}

QString CTransparentStatic::shown_text() const {
  return fontMetrics().elidedText(text_, Qt::ElideMiddle, TextWidth());
}

void CTransparentStatic::SetTextColor(const QColor& color) {
  color_ = color;
  update();
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(color_);
  painter.setFont(font());
  painter.drawText(QRect(0, 0, TextWidth(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_text());
}

}  // namespace ui
