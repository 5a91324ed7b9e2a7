// ConsoleRenderer: draws a ConsoleView as text: the status and the version
// labels (once per change) as lines of their own, the progress bar with rate and remaining
// size as one line redrawn in place (at most five times a second).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "ui/console/console_view.h"

namespace ui {

class ConsoleRenderer {
 public:
  // Draws to `out`; `now_ms` is the clock (a seam for tests). With
  // `in_place` the progress line is redrawn over itself (a terminal);
  // without, a new progress line is written for every tenth of the way (a
  // log file or a pipe).
  explicit ConsoleRenderer(std::ostream& out, std::function<uint64_t()> now_ms = nullptr,
                           bool in_place = true);

  // Draws what `change` (ConsoleView::Change bits) says changed.
  void Show(const ConsoleView& view, unsigned change);
  // Writes a line of its own, ending a progress line first.
  void Line(std::string_view text);
  // Ends a progress line that is still open.
  void Finish();

  // "[#####-----]  50%  <rate>  <size> left, about <time> to go" for a bar
  // of `width` cells (binary units; nothing left once the bar is full).
  static std::string ProgressLine(const ConsoleView& view, int width);

 private:
  std::ostream& out_;
  std::function<uint64_t()> now_ms_;
  bool bar_open_ = false;
  size_t bar_length_ = 0;
  uint64_t last_bar_ms_ = 0;
  bool drawn_once_ = false;
  bool in_place_ = true;
  int last_tenth_ = -1;
  std::string last_versions_;
};

}  // namespace ui
