// HealConsole: the console's window for --verify and --repair. It draws the
// download notifications (status, progress bar with rate and remaining size)
// and the report's lines at once, from whichever thread they come.
#pragma once

#include <mutex>
#include <string_view>

#include "engine/heal.h"
#include "ui/console/console_renderer.h"
#include "ui/console/console_view.h"

namespace ui {

class HealConsole : public engine::HealWindow {
 public:
  // Draws on standard output; the bar is redrawn in place on a terminal.
  HealConsole();
  ~HealConsole() override;

  void Line(std::string_view text) override;

 protected:
  void DoPost(Notification notification) override;
  int64_t DoSend(Notification notification) override;

 private:
  std::mutex mutex_;
  ConsoleView view_;
  ConsoleRenderer renderer_;
};

}  // namespace ui
