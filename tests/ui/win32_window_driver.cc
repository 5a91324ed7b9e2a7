// Runs the Windows launcher window alone for the screenshot tests: makes it
// from the installation in the current folder without starting the engine
// or the page, then obeys one command a line from standard input and
// answers each with one line ("ok ..."), so a test can feed notifications,
// let the window paint, and grab the screen in between:
//   post MESSAGE WPARAM LPARAM   a notification (numbers in decimal)
//   text MESSAGE TEXT...         a text notification
//   show                         shows the window (normal, in front)
//   pump MS                      handles messages for MS milliseconds
//   rect                         "ok X Y W H": the window on the screen
//   dpi                          "ok DPI": the window's dots per inch
//   iconic                       "ok 1" when the window is minimised, else "ok 0"
//   focus                        "ok ID": the control identifier with the focus
//   children                     "ok TEXT|TEXT|...": the controls' window texts
//   app NUMBER TEXT              an app: link of the page, as its host hands it on
//   enabled ID                   "ok 1" when the control ID is enabled, else "ok 0"
// The window stays until standard input ends.
#include "ui/win32/launcher_dlg.h"  // first: see there

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "core/app_state.h"
#include "core/launcher_table.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/win32/win32_util.h"
#include "ui/win32/win32_frontend.h"

namespace {

void Pump(ui::win32::CLauncherDlg* dlg, int ms) {
  uint64_t end = platform::NowMs() + static_cast<uint64_t>(ms);
  for (;;) {
    dlg->PumpMessages();
    uint64_t now = platform::NowMs();
    if (now >= end) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

}  // namespace

int main() {
  // As start-up does for launcher.exe: the configuration folder is
  // launcher/ (the skin override folder launcher/skin/ with it).
  core::SetAppName("launcher");
  core::LoadLauncherTable("launcher/launcher_table.ini");
  // The installation is the current folder, as if the program lay there.
  std::unique_ptr<engine::LauncherWindow> made =
      ui::MakeWin32Window(platform::CurrentDirectory() + "/launcher.exe", std::nullopt);
  auto* dlg = static_cast<ui::win32::CLauncherDlg*>(made.get());
  if (!dlg->MakeWindow()) {
    std::puts("error: no window");
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string answer = "ok";
    if (command == "post") {
      uint32_t message = 0;
      int64_t wparam = 0;
      int64_t lparam = 0;
      in >> message >> wparam >> lparam;
      dlg->Post(message, wparam, lparam);
    } else if (command == "text") {
      uint32_t message = 0;
      in >> message;
      std::string text;
      std::getline(in >> std::ws, text);
      dlg->PostText(message, text, 0);
    } else if (command == "show") {
      ShowWindow(dlg->hwnd(), SW_SHOWNORMAL);
      SetForegroundWindow(dlg->hwnd());
      UpdateWindow(dlg->hwnd());
    } else if (command == "pump") {
      int ms = 0;
      in >> ms;
      Pump(dlg, ms);
    } else if (command == "rect") {
      RECT r;
      GetWindowRect(dlg->hwnd(), &r);
      answer += " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
    } else if (command == "iconic") {
      answer += IsIconic(dlg->hwnd()) ? " 1" : " 0";
    } else if (command == "focus") {
      answer += " " + std::to_string(GetDlgCtrlID(GetFocus()));
    } else if (command == "children") {
      std::string texts;
      EnumChildWindows(
          dlg->hwnd(),
          [](HWND child, LPARAM out) -> BOOL {
            wchar_t text[256] = {};
            GetWindowTextW(child, text, 256);
            auto* all = reinterpret_cast<std::string*>(out);
            all->append(all->empty() ? "" : "|").append(platform::win32::Narrow(text));
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&texts));
      answer += " " + texts;
    } else if (command == "app") {
      int number = 0;
      in >> number;
      std::string text;
      std::getline(in >> std::ws, text);
      dlg->AppCommand(number, text);
    } else if (command == "enabled") {
      int id = 0;
      in >> id;
      answer += IsWindowEnabled(GetDlgItem(dlg->hwnd(), id)) ? " 1" : " 0";
    } else if (command == "dpi") {
      answer += " " + std::to_string(dlg->dpi());
    } else {
      answer = "error: " + line;
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
  return 0;
}
