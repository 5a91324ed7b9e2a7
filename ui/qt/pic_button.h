// CPicButtion: a push button drawn entirely from pictures, one per state
// (normal, hover, pressed, disabled), with hover tracking. Its caption, if
// any, is drawn centred over the picture in white, in a bold 16-pixel font
// of the text table's "FontName" family.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "ui/layout/button_rules.h"

namespace ui {

class CPicButtion : public QAbstractButton {
 public:
  using State = layout::ButtonState;

  explicit CPicButtion(QWidget* parent = nullptr);

  // The picture of one state; a null picture leaves that state unpainted.
  void SetPicture(State state, const QPixmap& picture);
  // The picture painting would choose now: disabled when disabled (even
  // under the pointer), else pressed while held down, else hover while the
  // pointer is over it, else normal.
  State CurrentState() const;
  bool hovered() const { return hover_; }
  // True while the button has the focus and reached it from the keyboard
  // (Tab, Shift+Tab), not merely because its window became active: only
  // then does it show the focus frame and take Enter.
  bool keyboard_focus() const { return keyboard_focus_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QPixmap pictures_[4];
  bool hover_ = false;
  bool keyboard_focus_ = false;
};

}  // namespace ui
