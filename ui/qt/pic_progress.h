// CPicProgress: a progress bar drawn by stretching two pictures, the track
// over the whole bar and the fill over the part that the position reaches.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>

#include "ui/layout/progress_model.h"

namespace ui {

class CPicProgress : public QWidget {
 public:
  explicit CPicProgress(QWidget* parent = nullptr);

  void SetPictures(const QPixmap& track, const QPixmap& fill);
  // n > 0 gives the range 0 to n, otherwise n to 0. Neither the position nor
  // the picture changes.
  void SetRange(int32_t n);
  // Sets both bounds directly (no redraw).
  void SetBounds(int32_t low, int32_t high);
  // When low <= n <= high: the position becomes n, the bar is redrawn, true.
  // Otherwise nothing changes and false.
  bool SetPos(int32_t n);

  int32_t low() const { return model_.low(); }
  int32_t high() const { return model_.high(); }
  int32_t pos() const { return model_.pos(); }
  // Width of the fill for a bar `width` pixels wide: width x position /
  // (high - low) in single precision, truncated; 0 when not positive or the
  // range is empty.
  int FillWidth(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap track_;
  QPixmap fill_;
  layout::ProgressModel model_;
};

}  // namespace ui
