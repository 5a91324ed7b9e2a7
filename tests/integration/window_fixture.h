// The launcher's Qt window end to end: the fixture's installation and nginx
// server, a virtual display of the test's own (Xvfb picks a free display
// number and reports it), and helpers to wait for trace lines, press the
// window's buttons through the window channel, and grab the screen.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_channel.h"
#include "tests/integration/engine_update_fixture.h"
#include "window/notifications.h"

namespace engine_testing {

class WindowTest : public EngineUpdateTest {
 protected:
  static constexpr char kTitle[] = "Engine Test Launcher";

  void SetUp() override {
    EngineUpdateTest::SetUp();
    if (HasFatalFailure()) return;
    // This build's launcher may have no window at all.
    if (ReadFileOrEmpty(Bin("launcher.x86_64")).find("CLauncherDlg") == std::string::npos) {
      GTEST_SKIP() << "the launcher was built without the Qt window";
    }
    // The page module ships beside the program.
    fs::copy_file(Bin("launcher-page.so"), install_ + "/launcher-page.so");
    ASSERT_TRUE(StartDisplay());
    fs::create_directories(dir_.Sub("home"));
    setenv("XDG_RUNTIME_DIR", dir_.Sub("run").c_str(), 1);
  }

  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      testing_support::WaitForChild(xvfb_, 5000);
    }
  }

  bool StartDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      testing_support::ExecProgram(
          "/usr/bin/Xvfb", {"-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    display_ = ":" + number;
    return !number.empty();
  }

  // The environment of a launcher with the window on the test's display.
  std::vector<std::string> WindowEnv(std::vector<std::string> more = {}) {
    std::vector<std::string> env = {"DISPLAY=" + display_,
                                    "HOME=" + dir_.Sub("home"),
                                    "LAUNCHER_UI=qt",
                                    "QTWEBENGINE_DISABLE_SANDBOX=1",
                                    "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu",
                                    "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1",
                                    "DEMO_GAME_SECONDS=0"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }

  // Waits until a trace line begins with `prefix`.
  bool WaitForTrace(const std::vector<std::string>& prefix, int timeout_ms = 60000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (!Traced(prefix).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Posts a message to the running launcher window.
  bool PostToWindow(uint32_t message, int64_t wparam = 0, int64_t lparam = 0) {
    platform::WindowHandle window = platform::FindWindowEndpoint("#32770", kTitle);
    return window.valid() && platform::PostWindowMessage(window, message, wparam, lparam);
  }
  bool PressButton(uint32_t id) { return PostToWindow(ui::WM_COMMAND, id, 0); }

  // Saves the screen to `name` in the test folder (kept in the log only).
  std::string GrabScreen(const std::string& name) {
    std::string file = dir_.Sub(name);
    std::string program = Bin("screen-grab");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      testing_support::ExecProgram(program, {file});
    }
    return testing_support::WaitForChild(pid, 30000) == 0 ? file : "";
  }

  std::string display_;
  pid_t xvfb_ = -1;
};

// A window test whose installation names a news page on the test server.
class WindowNewsTest : public WindowTest {
 protected:
  // Pages as pages (the server's default type is for downloads).
  std::string NginxExtra() override { return "types { text/html html; }"; }

  // Publishes a news page and names it in launcher.ini; returns where the
  // page module lies beside the program.
  std::string AddNewsPage() {
    dir_.WriteFile("www/news.html", "<html><body>news</body></html>");
    std::string ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
    dir_.WriteFile("game/launcher/launcher.ini", ini + "URL=" + nginx_->Url("/news.html") + "\r\n");
    return install_ + "/launcher-page.so";
  }
};

}  // namespace engine_testing
