// CTransparentStatic: a one-line text label without a background of its
// own, so the window's background picture shows through around the text. A
// text too long for it is shown with its middle elided.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace ui {

class CTransparentStatic : public QWidget {
 public:
  explicit CTransparentStatic(QWidget* parent = nullptr);

  // Replaces the text. The parent repaints the label's whole area under it,
  // so a shorter text leaves nothing of a longer one behind.
  void SetText(const QString& text);
  const QString& text() const { return text_; }
  void SetTextColor(const QColor& color);
  const QColor& text_color() const { return color_; }
  // Text wider than `pixels` (0: the label's width, the default) is shown
  // with its middle elided ("/home/player/…/game.epk"), keeping its start and
  // end, so it never runs past that width.
  void SetElideWidth(int pixels);
  // The text as painted.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int TextWidth() const;

  QString text_;
  QColor color_{Qt::black};
  int elide_width_ = 0;
};

}  // namespace ui
