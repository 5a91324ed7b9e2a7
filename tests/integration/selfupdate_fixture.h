// An installation, an update server (nginx) and a way to run the real
// launcher in it, for the self-update and downloader tests. Each test gets
// its own runtime folder (named objects), trace file and signing keys.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/downloader_names.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/signature.h"
#include "platform/window_channel.h"
#include "tests/support/child_process.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "window/notifications.h"

namespace selfupdate_testing {

using testing_support::ReadFileOrEmpty;

class UpdateServerTest : public testing::Test {
 protected:
  void SetUp() override {
    install_ = dir_.Sub("game");
    www_ = dir_.Sub("www");
    runtime_ = dir_.Sub("run");
    std::filesystem::create_directories(install_ + "/launcher");
    std::filesystem::create_directories(www_);
    std::filesystem::create_directories(runtime_);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    nginx_ = std::make_unique<testing_support::NginxServer>(www_, dir_.Sub("nginx"));
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
    launcher_ = install_ + "/launcher.x86_64";
    std::filesystem::copy_file(Bin("launcher.x86_64"), launcher_);
    std::filesystem::copy_file(testing_support::SourceDir() + "/res/launcher_table.ini",
                               install_ + "/launcher/launcher_table.ini");
    dir_.WriteFile("www/serverinfo.ini", "[server]\nname=demo\n");
    ASSERT_EQ(Tool({"keygen", dir_.Sub("key.pem")}), 0);
    ASSERT_EQ(Tool({"keygen", dir_.Sub("other.pem")}), 0);
  }

  void TearDown() override {
    // End whatever this test left running: the downloader and a launcher.
    platform::PostWindowMessage(platform::FindWindowEndpoint("#32770", engine::kDownloaderName),
                                ui::WM_COMMAND, ui::CMD_DOWNLOADER, 0);
    platform::PostWindowMessage(platform::FindWindowEndpoint("#32770", "Game Launcher"),
                                ui::WM_CLOSE, 0, 0);
    unsetenv("XDG_RUNTIME_DIR");
  }

  static std::string Bin(const std::string& name) { return testing_support::BinDir() + "/" + name; }

  // Writes launcher.ini (with the server's addresses) and version.ini.
  void Configure(const std::string& launcher_extra, const std::string& version_ini) {
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\nPatchInfo=" + nginx_->Url("/patchinfo.ini") +
                       "\nServerInfo=" + nginx_->Url("/serverinfo.ini") + "\nNewLauncher=" +
                       nginx_->Url("/launcher.x86_64") + "\nGameExe=game.bin\n" + launcher_extra);
    dir_.WriteFile("game/launcher/version.ini", "[version]\n" + version_ini);
  }

  void PublishPatchInfo(const std::string& version_section) {
    dir_.WriteFile("www/patchinfo.ini", "[version]\n" + version_section + "[patch]\n");
  }

  // Runs a program with `arguments` in `cwd` with the test's environment
  // and `env` ("NAME=value") on top; returns its exit status (-1 when it was
  // killed after `timeout_ms`). Output goes to out.log.
  int Run(const std::string& program, const std::vector<std::string>& arguments,
          const std::string& cwd, const std::vector<std::string>& env = {},
          int timeout_ms = 60000) {
    pid_t child = StartChild(program, arguments, cwd, env);
    if (child < 0) return -1;
    return testing_support::WaitForChild(child, timeout_ms);
  }

  pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& cwd, const std::vector<std::string>& env) {
    std::string out = dir_.Sub("out.log");
    pid_t child = fork();
    if (child != 0) return child;
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("LAUNCHER_TRACE", dir_.Sub("trace.log").c_str(), 1);
    setenv("LAUNCHER_UI", "console", 1);
    unsetenv("LAUNCHER_ANSWERS");
    unsetenv("LAUNCHER_FAULT");
    for (const std::string& pair : env) putenv(strdup(pair.c_str()));
    int null_in = open("/dev/null", O_RDONLY);
    int log = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null_in, 0);
    dup2(log, 1);
    dup2(log, 2);
    testing_support::ExecProgram(program, arguments);
  }

  int Tool(const std::vector<std::string>& arguments) {
    return Run(Bin("launcher-tool"), arguments, dir_.path());
  }
  int Sign(const std::string& program, const std::string& key = "key.pem") {
    return Tool({"sign", program, dir_.Sub(key)});
  }
  int Launcher(const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& env = {}) {
    return Run(launcher_, arguments, install_, env);
  }

  std::string Trace() { return ReadFileOrEmpty(dir_.Sub("trace.log")); }
  size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++count;
    }
    return count;
  }
  // Waits until `count` processes have written their "exit" trace line.
  bool WaitForExits(size_t count, int timeout_ms = 60000) {
    uint64_t start = platform::NowMs();
    while (Count("\n" + Trace(), "\nexit\t") < count) {
      if (platform::NowMs() - start > static_cast<uint64_t>(timeout_ms)) return false;
      platform::SleepMs(20);
    }
    return true;
  }
  size_t Requests(const std::string& path) {
    size_t count = 0;
    for (const std::string& line : nginx_->AccessLog()) {
      if (line.rfind("GET " + path + " ", 0) == 0) ++count;
    }
    return count;
  }
  std::string VersionIni() { return ReadFileOrEmpty(install_ + "/launcher/version.ini"); }

  testing_support::TempDir dir_;
  std::string install_, www_, runtime_, launcher_;
  std::unique_ptr<testing_support::NginxServer> nginx_;
};

}  // namespace selfupdate_testing
