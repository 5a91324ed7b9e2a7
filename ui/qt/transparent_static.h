// CTransparentStatic: a one-line text label without a background of its
// own, so the window's background picture shows through around the text.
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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_{Qt::black};
};

}  // namespace ui
