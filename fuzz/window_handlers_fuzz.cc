// Fuzzes what the front-ends do with notifications, in any order and from
// either side: the windows' shared handling (layout::WindowModel, which the
// Qt and the Win32 window carry out on their controls) and the console's
// (ConsoleView drawn by ConsoleRenderer). Checked: another process reaches
// only the messages meant for it (the downloader's progress, a raise, a
// close; a button press in the Qt window) and changes no label; the bar's
// fill stays within its width for any range, -1 and 0 included, and an
// accepted position lies within the range; the windows and the console
// agree on the bar; the texts stay bounded; the end and raise effects come
// only from their messages; and the console writes no control character
// that a notification brought (an ESC sequence must not drive the terminal).
// Input: see fuzz/notification_input.h.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "core/launcher_table.h"
#include "core/text.h"
#include "fuzz/notification_input.h"
#include "fuzz/scratch.h"
#include "ui/console/console_renderer.h"
#include "ui/console/console_view.h"
#include "ui/layout/window_model.h"
#include "window/outside_messages.h"

namespace {

using ui::layout::WindowModel;

constexpr size_t kTextSlack = 512;
constexpr int kWidths[] = {0, 1, 451, 902, 1 << 30, std::numeric_limits<int>::max()};

void LoadTable() {
  static bool loaded = [] {
    std::string path = (fuzz_support::ScratchDir("window-handlers-fuzz") / "table.ini").string();
    std::ofstream(path, std::ios::binary)
        << "\xFF\xFE"
        << core::Utf8ToUtf16LeBytes(
               "GameVersion=Game version: %s\r\nLatestGameVersion=Latest: %s (%d)\r\n"
               "DownloadProgress=%.1f KiB/s %s\r\n");
    return core::LoadLauncherTable(path);
  }();
  if (!loaded) __builtin_trap();
}

// A control character of C0, DEL or C1 (in UTF-8) at `i`.
bool ControlAt(const std::string& text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return true;
  return c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool Printable(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (ControlAt(text, i)) return false;
  }
  return true;
}

void CheckModel(const WindowModel& model, const notification_fuzz::Input& in, unsigned effects) {
  uint32_t m = in.notification.message;
  if (((effects & WindowModel::kClose) != 0) != (m == ui::WM_CLOSE)) __builtin_trap();
  if (((effects & WindowModel::kShowNormal) != 0) != (m == platform::kShowNormalMessage))
    __builtin_trap();
  if ((effects & WindowModel::kStartGame) && !(m == ui::UM_UPDATE_DONE && in.hidden_mode))
    __builtin_trap();
  constexpr unsigned kLabels = WindowModel::kStatusLabel | WindowModel::kRateLabel |
                               WindowModel::kGameVersionLabel | WindowModel::kLatestVersionLabel |
                               WindowModel::kStartEnabled | WindowModel::kStartGame;
  if (in.from_outside && (effects & kLabels)) __builtin_trap();
  const auto& bar = model.bar();
  if ((effects & WindowModel::kBarPosition) && (bar.pos() < bar.low() || bar.pos() > bar.high()))
    __builtin_trap();
  for (int width : kWidths) {
    int fill = bar.FillWidth(width);
    if (fill < 0 || fill > width) __builtin_trap();
  }
  // A text is at most 255 bytes here, and a label adds its format and
  // numbers to it.
  for (const std::string* text : {&model.status_text(), &model.rate_text(),
                                  &model.game_version_text(), &model.latest_version_text()}) {
    if (text->size() > 255 + kTextSlack) __builtin_trap();
  }
}

void CheckConsole(const ui::ConsoleView& view, const WindowModel& model) {
  if (view.Percent() < 0 || view.Percent() > 100) __builtin_trap();
  // The same rules for the bar in every front-end.
  if (view.range_low() != model.bar().low() || view.range_high() != model.bar().high() ||
      view.position() != model.bar().pos() || view.downloader_done() != model.downloader_done())
    __builtin_trap();
  for (const std::string* text :
       {&view.status(), &view.rate(), &view.game_version_label(), &view.latest_version_label()}) {
    if (!Printable(*text)) __builtin_trap();
  }
  std::string line = ui::ConsoleRenderer::ProgressLine(view, 30);
  if (line.size() < 32 || line[0] != '[' || line[31] != ']' ||
      line.substr(1, 30).find_first_not_of("#-") != std::string::npos)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadTable();
  if (size == 0) return 0;
  uint64_t clock = 0;
  std::ostringstream out;
  ui::ConsoleRenderer renderer(
      out, [&clock] { return clock += 97; }, (data[0] & 4) != 0);
  ui::ConsoleView view;
  WindowModel model;
  for (const notification_fuzz::Input& in : notification_fuzz::Decode(data, size)) {
    const ui::Notification& n = in.notification;
    if (in.from_outside) {
      // The door of every front-end; the Qt window also takes a button
      // press, which it carries out as a click on an enabled button.
      if (n.message == ui::WM_COMMAND) continue;
      if (!ui::AcceptedFromOutside(n.message)) continue;
      if (ui::CarriesText(n.message) ||
          (n.message >= ui::UM_STATUS_TEXT && n.message <= ui::UM_LATEST_LAUNCHER_VERSION))
        __builtin_trap();
    }
    if (n.message == ui::WM_COMMAND) continue;
    CheckModel(model, in, model.Apply(n, in.hidden_mode));
    // The console notes a close and a raise itself and draws the rest.
    if (n.message == ui::WM_CLOSE || n.message == platform::kShowNormalMessage) continue;
    renderer.Show(view, view.Apply(n));
    CheckConsole(view, model);
  }
  renderer.Finish();
  std::string text = out.str();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r' && ControlAt(text, i)) __builtin_trap();
  }
  return 0;
}
