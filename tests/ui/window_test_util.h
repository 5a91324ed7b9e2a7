// Helpers shared by the window's Qt tests: the built-in pictures' pixels,
// a widget's own pixels, and a plain backdrop that shows through the
// window's cut-outs on the virtual display.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace window_test {

inline QRgb Builtin(const char* name, QPoint at) {
  return QPixmap(QStringLiteral(":/skin/") + name).toImage().pixel(at);
}

inline QRgb PixelOf(QWidget* widget, QPoint at) { return widget->grab().toImage().pixel(at); }

// A frameless window of one colour over the whole screen, shown and exposed:
// whatever the launcher's shape leaves out shows this colour.
class Backdrop {
 public:
  static constexpr QRgb kColour = 0xFF00C800;  // RGB 0, 200, 0

  // True once the backdrop is on the display.
  bool Show() {
    widget_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    widget_.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgb(kColour));
    widget_.setPalette(palette);
    widget_.setGeometry(QGuiApplication::primaryScreen()->geometry());
    widget_.show();
    return QTest::qWaitForWindowExposed(&widget_);
  }

 private:
  QWidget widget_;
};

// What the whole display shows, in device pixels.
inline QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

}  // namespace window_test
