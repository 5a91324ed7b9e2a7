// The picture button: state choice, unscaled painting, hover tracking.
#include "ui/qt/pic_button.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/launcher_table.h"

namespace ui {

CPicButtion::CPicButtion(QWidget* parent) : QAbstractButton(parent) {
  // The caption's font: bold, 16 pixels, of the text table's family (a
  // sans-serif one where that family isn't installed).
  QFont font(QString::fromStdString(core::GetText("FontName")));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(16);
  font.setBold(true);
  setFont(font);
  setAttribute(Qt::WA_Hover, true);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

void CPicButtion::SetPicture(State state, const QPixmap& picture) {
  pictures_[static_cast<int>(state)] = picture;
  update();
}

CPicButtion::State CPicButtion::CurrentState() const {
  return layout::ChooseButtonState(isEnabled(), isDown(), hover_);
}

QSize CPicButtion::sizeHint() const {
  const QPixmap& normal = pictures_[static_cast<int>(State::kNormal)];
  return normal.isNull() ? QSize(29, 31) : normal.deviceIndependentSize().toSize();
}

void CPicButtion::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap& picture = pictures_[static_cast<int>(CurrentState())];
  // Unscaled from the picture's top-left corner, clipped to the button.
  if (!picture.isNull()) painter.drawPixmap(QPoint(0, 0), picture);
  if (!text().isEmpty()) {
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
  }
  if (hasFocus() && keyboard_focus_) {
    // Keyboard focus: a dotted frame, so Tab shows where it is.
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
}

void CPicButtion::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CPicButtion::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CPicButtion::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click acts as one more click, as a single press does.
  mousePressEvent(event);
}

void CPicButtion::focusInEvent(QFocusEvent* event) {
  keyboard_focus_ =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QAbstractButton::focusInEvent(event);
}

void CPicButtion::focusOutEvent(QFocusEvent* event) {
  keyboard_focus_ = false;
  update();
  QAbstractButton::focusOutEvent(event);
}

void CPicButtion::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QAbstractButton::changeEvent(event);
}

}  // namespace ui
