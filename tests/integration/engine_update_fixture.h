// A sample installation, an update server (nginx) holding a patch
// information file, two chained patches made with epktool and a server
// information file, and a way to run the built launcher in it as a child
// process with its own runtime folder, trace and answers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/clock.h"
#include "tests/support/child_process.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace engine_testing {

namespace fs = std::filesystem;
using testing_support::ReadFileOrEmpty;

// A child process started by the fixture.
struct Child {
  pid_t pid = -1;
  int stdin_fd = -1;  // the terminal end the test writes to, when it has one
};

class EngineUpdateTest : public testing::Test {
 protected:
  // Texts of the test's own launcher_table.ini: every key's text is the key
  // itself, formats carry their placeholder.
  static std::string TableText() {
    std::string table;
    for (const char* key :
         {"Error",          "Warning",        "AlreadyRunning",  "CreateFileFailed",
          "ReadFileFailed", "Reboot",         "CheckingMD5",     "ClientRunning",
          "Decompressing",  "UpdateOK",       "PatchNotFound",   "WaitDownloader",
          "TryConnect",     "ConnectFail",    "WaitForDownload", "AbnormalDisconnect",
          "WriteFail",      "NotEnoughSpace", "PleaseFreeSpace", "FailInWriteToEPK"}) {
      table += std::string(key) + "=" + key + "\r\n";
    }
    table +=
        "AppName=Engine Test Launcher\r\nDownloading=Downloading %s\r\n"
        "DeleteFileFailed=DeleteFileFailed %s\r\nGameVersion=GameVersion %s\r\n"
        "LatestGameVersion=LatestGameVersion %s\r\nDownloadProgress=%.1f KiB/s\r\n";
    return "\xFF\xFE" + core::Utf8ToUtf16LeBytes(table);
  }

  void SetUp() override {
    install_ = dir_.Sub("game");
    www_ = dir_.Sub("www");
    fs::create_directories(install_ + "/launcher");
    fs::create_directories(www_ + "/patches");
    fs::create_directories(dir_.Sub("run"));
    nginx_ = std::make_unique<testing_support::NginxServer>(www_, dir_.Sub("nginx"), NginxExtra(),
                                                            NginxTls());
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
    assets_ = &AssetsFor(BigFileBytes());
    ASSERT_FALSE(assets_->patch_lines.empty());
    fs::copy(assets_->dir.Sub("v1"), install_, fs::copy_options::recursive);
    fs::copy(assets_->dir.Sub("patches"), www_ + "/patches", fs::copy_options::recursive);
    fs::copy_file(Bin("launcher.x86_64"), install_ + "/launcher.x86_64");
    fs::copy_file(Bin("demo-game"), install_ + "/demo-game");
    dir_.WriteFile("game/launcher/launcher_table.ini", TableText());
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\r\nPatchInfo=" + nginx_->Url("/patchinfo.ini") +
                       "\r\nServerInfo=" + nginx_->Url("/serverinfo.ini") +
                       "\r\nManualURL=http://manual.example/full-game\r\n"
                       "GameExe=demo-game\r\n");
    dir_.WriteFile("game/launcher/version.ini",
                   "; installed versions\r\n[version]\r\nLocalLauncher=1\r\nLocalGame=1.0\r\n");
    dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=demo\r\n");
    patch_lines_ = assets_->patch_lines;
    PublishPatchInfo("1.2", patch_lines_);
  }

  // Added inside nginx's server block.
  virtual std::string NginxExtra() { return ""; }
  // A certificate and key make nginx serve HTTPS (and Url() give https).
  virtual testing_support::NginxServer::Tls NginxTls() { return {}; }
  // Size of an incompressible loose file that the first patch brings.
  virtual size_t BigFileBytes() { return 0; }

  static std::string Bin(const std::string& name) { return testing_support::BinDir() + "/" + name; }

  // The game's three versions (two archives and loose files that change)
  // and the two patches between them, made once per program and size.
  struct Assets {
    testing_support::TempDir dir;
    std::string patch_lines;
  };
  static const Assets& AssetsFor(size_t big_bytes) {
    static std::map<size_t, std::unique_ptr<Assets>> made;
    std::unique_ptr<Assets>& assets = made[big_bytes];
    if (!assets) {
      assets = std::make_unique<Assets>();
      MakeTrees(assets->dir, big_bytes);
      const char* method = big_bytes > 0 ? "stored" : "lzma";
      assets->patch_lines = MakePatch(assets->dir, "v1", "v2", "1.0", "1.1", method) +
                            MakePatch(assets->dir, "v2", "v3", "1.1", "1.2", method);
    }
    return *assets;
  }

  // A tree holds the archives in data/ and the loose files beside them.
  static void MakeTrees(const testing_support::TempDir& dir, size_t big_bytes) {
    auto write = [&](const std::string& name, const std::string& text) {
      dir.WriteFile(name, text);
    };
    write("src/v1/world/map/a.txt", "map a, version 1\n");
    write("src/v1/world/map/b.txt", std::string(5000, 'b'));
    write("src/v1/ui/skin.txt", "skin 1\n");
    write("v1/readme.txt", "readme 1\n");
    write("src/v2/world/map/a.txt", "map a, version 2\n");
    write("src/v2/world/map/b.txt", std::string(5000, 'b'));
    write("src/v2/world/map/c.txt", "new in 2\n");
    write("src/v2/ui/skin.txt", "skin 1\n");
    write("v2/readme.txt", "readme 2\n");
    if (big_bytes > 0) {
      std::string big(big_bytes, '\0');
      uint32_t x = 2463534242u;
      for (char& c : big) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
      }
      write("v2/movies/intro.bin", big);
      write("v3/movies/intro.bin", big);
    }
    write("src/v3/world/map/a.txt", "map a, version 2\n");
    write("src/v3/world/map/b.txt", std::string(5000, 'b'));
    write("src/v3/world/map/c.txt", "new in 2\n");
    write("src/v3/ui/skin.txt", "skin 3, much better\n");
    write("v3/readme.txt", "readme 2\n");
    write("v3/docs/notes.txt", "notes of 3\n");
    for (const char* v : {"v1", "v2", "v3"}) {
      fs::create_directories(dir.Sub(std::string(v) + "/data"));
      for (const char* a : {"world", "ui"}) {
        EXPECT_EQ(Tool("epktool", {"pack", dir.Sub(std::string("src/") + v + "/" + a),
                                   dir.Sub(std::string(v) + "/data/" + a + ".epk")}),
                  0);
      }
    }
  }

  // Makes the patch from tree `from` to tree `to` in patches/; returns its
  // patch-list line.
  static std::string MakePatch(const testing_support::TempDir& dir, const std::string& from,
                               const std::string& to, const std::string& v1, const std::string& v2,
                               const char* method) {
    std::string out_file = dir.Sub("mkpatch.out");
    fs::create_directories(dir.Sub("patches"));
    EXPECT_EQ(Tool("epktool",
                   {"mkpatch", dir.Sub(from), dir.Sub(to), dir.Sub("patches"), "--from", v1, "--to",
                    v2, "--method", method},
                   out_file),
              0);
    std::string line = ReadFileOrEmpty(out_file);
    EXPECT_FALSE(line.empty());
    return line;
  }

  void PublishPatchInfo(const std::string& latest_game, const std::string& patch_lines) {
    dir_.WriteFile("www/patchinfo.ini", "[version]\nlatest_launch=1\nlatest_game=" + latest_game +
                                            "\nurl=" + nginx_->Url("/patches/") +
                                            "\nprefix=game\nsuffix=epk\n[patch]\n" + patch_lines);
  }

  // Starts `program` in `cwd` with the test's runtime folder and trace, and
  // `env` ("NAME=value") on top. Standard input is /dev/null, or a pseudo
  // terminal whose other end the test writes to when `terminal_stdin` (the
  // console asks its questions only on a terminal). Output goes to out.log.
  Child Start(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& cwd, const std::vector<std::string>& env = {},
              bool terminal_stdin = false) {
    int master = -1;
    std::string terminal;
    if (terminal_stdin) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
      terminal = ptsname(master);
    }
    std::string out = dir_.Sub("out.log");
    std::string trace = dir_.Sub("trace.log");
    std::string runtime = dir_.Sub("run");
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      clearenv();
      setenv("PATH", "/usr/bin:/bin", 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("LAUNCHER_TRACE", trace.c_str(), 1);
      setenv("LAUNCHER_BROWSER", "/bin/true", 1);
      setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1", 1);
      for (const std::string& pair : env) putenv(strdup(pair.c_str()));
      int in =
          terminal_stdin ? open(terminal.c_str(), O_RDWR | O_NOCTTY) : open("/dev/null", O_RDONLY);
      int log = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(in, 0);
      dup2(log, 1);
      dup2(log, 2);
      if (master >= 0) close(master);
      testing_support::ExecProgram(program, arguments);
    }
    return Child{pid, master};
  }

  // Waits for a child; its exit status, 128 + signal when a signal ended
  // it, or -1 after `timeout_ms` (it is killed then). Its terminal is
  // closed only afterwards: closing it hangs the terminal up, and input the
  // child has not read yet would be lost.
  static int Wait(Child& child, int timeout_ms = 60000) {
    int status = testing_support::WaitForChild(child.pid, timeout_ms);
    if (child.stdin_fd >= 0) {
      close(child.stdin_fd);
      child.stdin_fd = -1;
    }
    return status;
  }

  int RunLauncher(const std::vector<std::string>& arguments = {},
                  const std::vector<std::string>& env = {}) {
    Child child = Start(install_ + "/launcher.x86_64", arguments, install_, env);
    return Wait(child);
  }

  // Runs a tool of build/bin in the test folder; its standard output goes to
  // `stdout_file` when given.
  static int Tool(const std::string& name, const std::vector<std::string>& arguments,
                  const std::string& stdout_file = "") {
    return testing_support::RunProgram(Bin(name), arguments, stdout_file);
  }

  // The trace, one entry a line, its fields split at tabs.
  std::vector<std::vector<std::string>> TraceLines() {
    std::vector<std::vector<std::string>> lines;
    std::string text = ReadFileOrEmpty(dir_.Sub("trace.log"));
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::vector<std::string> fields;
      size_t f = start;
      for (;;) {
        size_t tab = text.find('\t', f);
        if (tab == std::string::npos || tab > end) tab = end;
        fields.push_back(text.substr(f, tab - f));
        if (tab == end) break;
        f = tab + 1;
      }
      lines.push_back(fields);
      start = end + 1;
    }
    return lines;
  }
  // Trace lines whose first fields are `prefix`, joined by tabs.
  std::vector<std::string> Traced(const std::vector<std::string>& prefix) {
    std::vector<std::string> out;
    for (const auto& line : TraceLines()) {
      if (line.size() < prefix.size()) continue;
      if (!std::equal(prefix.begin(), prefix.end(), line.begin())) continue;
      std::string joined;
      for (size_t i = 0; i < line.size(); ++i) joined += (i ? "\t" : "") + line[i];
      out.push_back(joined);
    }
    return out;
  }
  // The status texts posted by the engine (code 1 to 3), in order.
  std::vector<std::string> EngineStatus() {
    std::vector<std::string> out;
    for (const auto& line : TraceLines()) {
      if (line.size() == 4 && line[0] == "post" && line[1] == "UM_STATUS_TEXT" && line[3] != "0") {
        out.push_back(line[2]);
      }
    }
    return out;
  }
  void ClearTrace() { fs::remove(dir_.Sub("trace.log")); }

  std::string VersionIni() { return ReadFileOrEmpty(install_ + "/launcher/version.ini"); }
  std::string Installed(const std::string& name) { return ReadFileOrEmpty(install_ + "/" + name); }

  // The installation's archives and loose game files equal tree `v`.
  void ExpectTree(const std::string& v) {
    for (const char* a : {"data/world.epk", "data/ui.epk"}) {
      ASSERT_EQ(Tool("epktool", {"extract", install_ + "/" + a, dir_.Sub("x/" + v + "/" + a)}), 0);
    }
    for (const char* f : {"world/map/a.txt", "world/map/b.txt", "ui/skin.txt"}) {
      std::string rel = f;
      std::string archive = rel.substr(0, rel.find('/'));
      std::string inner = rel.substr(rel.find('/') + 1);
      EXPECT_EQ(ReadFileOrEmpty(dir_.Sub("x/" + v + "/data/" + archive + ".epk/" + inner)),
                ReadFileOrEmpty(assets_->dir.Sub("src/" + v + "/" + rel)))
          << f;
    }
    EXPECT_EQ(Installed("readme.txt"), ReadFileOrEmpty(assets_->dir.Sub(v + "/readme.txt")));
    fs::remove_all(dir_.Sub("x"));
  }

  testing_support::TempDir dir_;
  const Assets* assets_ = nullptr;
  std::string install_, www_, patch_lines_;
  std::unique_ptr<testing_support::NginxServer> nginx_;
};

}  // namespace engine_testing
