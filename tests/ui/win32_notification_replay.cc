// Runs the committed seeds of the window handler fuzz target through the
// Windows window's own handling under Wine: each seed's notifications go
// to a real window, the workers' through Post, another process's as raw
// window messages through the door of the window procedure. After each
// seed the window must agree with the shared rules fed the same inputs
// through the same door (layout::WindowModel) and the bar's fill must lie
// within the bar. Messages that end the process (a close, a button) are
// left out. Prints one line per seed and exits non-zero on a mismatch.
//   win32-notification-replay SEEDS_FOLDER
// First, as ui/win32/launcher_dlg.h itself begins: the window contract's
// WM_ names are constants there and macros of the same values after
// <windows.h>.
#include "fuzz/notification_input.h"
#include "ui/win32/launcher_dlg.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/file.h"
#include "platform/process.h"
#include "ui/layout/window_model.h"
#include "ui/win32/win32_frontend.h"
#include "window/outside_messages.h"

namespace {

bool Agree(const ui::layout::WindowModel& a, const ui::layout::WindowModel& b) {
  return a.bar().low() == b.bar().low() && a.bar().high() == b.bar().high() &&
         a.bar().pos() == b.bar().pos() && a.status_text() == b.status_text() &&
         a.rate_text() == b.rate_text() && a.game_version_text() == b.game_version_text() &&
         a.latest_version_text() == b.latest_version_text() &&
         a.downloader_done() == b.downloader_done() && a.start_enabled() == b.start_enabled();
}

// Feeds one seed to `dlg` and to `expected`; false on a disagreement.
bool Replay(ui::win32::CLauncherDlg* dlg, ui::layout::WindowModel* expected,
            const std::string& bytes, size_t* count) {
  auto data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (const notification_fuzz::Input& in : notification_fuzz::Decode(data, bytes.size())) {
    const ui::Notification& n = in.notification;
    // These end the process (or press a button): not replayed.
    if (n.message == WM_CLOSE || n.message == WM_COMMAND) continue;
    ++*count;
    if (in.from_outside) {
      PostMessageW(dlg->hwnd(), n.message, static_cast<WPARAM>(n.wparam),
                   static_cast<LPARAM>(n.lparam));
      if (ui::AcceptedFromOutside(n.message)) expected->Apply(n, false);
    } else {
      if (ui::CarriesText(n.message)) {
        dlg->PostText(n.message, n.text, n.lparam);
      } else {
        dlg->Post(n.message, n.wparam, n.lparam);
      }
      expected->Apply(n, false);
    }
  }
  dlg->PumpMessages();
  if (!Agree(dlg->model(), *expected)) return false;
  for (int width : {0, 1, 451, 902}) {
    int fill = dlg->model().bar().FillWidth(width);
    if (fill < 0 || fill > width) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: win32-notification-replay SEEDS_FOLDER");
    return 2;
  }
  core::SetAppName("launcher");
  std::unique_ptr<engine::LauncherWindow> made =
      ui::MakeWin32Window(platform::CurrentDirectory() + "/launcher.exe", std::nullopt);
  auto* dlg = static_cast<ui::win32::CLauncherDlg*>(made.get());
  if (!dlg->MakeWindow()) {
    std::puts("replay: no window");
    return 1;
  }
  std::vector<std::string> names;
  if (!platform::ListDirectory(argv[1], &names) || names.empty()) {
    std::printf("replay: no seeds in %s\n", argv[1]);
    return 1;
  }
  std::sort(names.begin(), names.end());
  // One window for all seeds, as the fuzzer's inputs follow each other in
  // a window's life; the expected state follows along.
  ui::layout::WindowModel expected;
  int failed = 0;
  for (const std::string& name : names) {
    std::ifstream file(std::string(argv[1]) + "/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t count = 0;
    bool ok = Replay(dlg, &expected, bytes, &count);
    std::printf("replay: %s: %zu notifications, %s\n", name.c_str(), count,
                ok ? "agreed" : "DISAGREED");
    if (!ok) ++failed;
  }
  std::printf("%zu passed, %d failed\n", names.size() - failed, failed);
  std::fflush(stdout);
  // Ended at once, as the launcher's window ends the process: the window's
  // teardown is not what this replay is about.
  platform::ExitNow(failed == 0 ? 0 : 1);
}
