// The built launcher against nginx where something goes wrong: every end
// that isn't a completed update says why (a box, the status text, standard
// error) and ends with a status that tells; the game's failed start too.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kFailed = 1;

class EngineDeadEndsTest : public EngineUpdateTest {
 protected:
  void SetUp() override {
    EngineUpdateTest::SetUp();
    // The game is current: only the patch and server information files.
    dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.2\n");
  }
  std::string Output() { return ReadFileOrEmpty(dir_.Sub("out.log")); }
  void SetGameExe(const std::string& line) {
    dir_.WriteFile("game/launcher/launcher.ini",
                   "[Launcher]\nPatchInfo=" + nginx_->Url("/patchinfo.ini") +
                       "\nServerInfo=" + nginx_->Url("/serverinfo.ini") + "\n" + line);
  }
};

TEST_F(EngineDeadEndsTest, AGameThatDoesNotStartIsSaidAndTheRunFails) {
  dir_.WriteFile("game/not-a-program", "just text\n");
  struct Case {
    const char* game_exe;
    const char* reason;  // strerror's words
  } cases[] = {
      {"no-such-game", "No such file or directory"},
      {"not-a-program", "Permission denied"},
      {"launcher", "Permission denied"},  // a folder
  };
  for (const Case& c : cases) {
    SetGameExe(std::string("GameExe=") + c.game_exe + "\n");
    ClearTrace();
    fs::remove(dir_.Sub("out.log"));
    // Hidden mode starts the game by itself once the game is current.
    EXPECT_EQ(RunLauncher({"web", "77"}), kFailed) << c.game_exe;
    std::string program = install_ + "/" + c.game_exe;
    auto boxes = Traced({"box", "Error"});
    ASSERT_EQ(boxes.size(), 1u) << c.game_exe;
    EXPECT_NE(boxes[0].find(program), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
    // Without a terminal the box's text is on standard error.
    EXPECT_NE(Output().find(c.reason), std::string::npos) << Output();
    EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t1"});
  }
  // The same installation with a game that runs ends with 0.
  SetGameExe("GameExe=demo-game\n");
  ClearTrace();
  EXPECT_EQ(RunLauncher({"web", "77"}), kUpdated);
  EXPECT_EQ(Traced({"start", install_ + "/demo-game"}).size(), 1u);
}

// Every server or operator mistake ends the run with its reason: on the
// status line (the window's and the console's), on standard error, and
// with a status that tells.
TEST_F(EngineDeadEndsTest, ServerMistakesEndWithTheirReason) {
  const std::string launcher_ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
  const std::string patchinfo_url = nginx_->Url("/patchinfo.ini");
  struct Case {
    const char* what;
    std::string patchinfo;     // published patch information
    std::string version_ini;   // "" keeps the fixture's
    std::string launcher_add;  // added to launcher.ini
    int status;
    std::string reason;
  } cases[] = {
      {"an error page as patch information", "<html><body>502 Bad Gateway</body></html>\n", "", "",
       kFailed, "The file from " + patchinfo_url + " is not the update information file."},
      {"a newer launcher and no NewLauncher", "[version]\nlatest_launch=2\nlatest_game=1.2\n",
       "", "", kFailed,
       "publishes launcher version 2 (this one is 1), but no address to fetch it from is set "
       "(NewLauncher)."},
      {"no latest_launch", "[version]\nlatest_game=1.2\n", "", "", kFailed,
       "holds an unusable version under latest_launch"},
      {"version.ini without LocalLauncher", "[version]\nlatest_launch=1\nlatest_game=1.2\n",
       "[version]\nLocalGame=1.2\n", "", kFailed,
       "publishes launcher version 1 (this one is ), but no address"},
      {"an unusable server information address", "[version]\nlatest_launch=1\nlatest_game=1.2\n",
       "", "ServerInfo=nowhere\n", kFailed, "The address of ServerInfo can't be used: nowhere"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("www/patchinfo.ini", c.patchinfo);
    dir_.WriteFile("game/launcher/version.ini", c.version_ini.empty()
                                                    ? "[version]\nLocalLauncher=1\nLocalGame=1.2\n"
                                                    : c.version_ini);
    std::string ini = launcher_ini;
    if (!c.launcher_add.empty()) {
      size_t at = ini.find("ServerInfo=");
      ini.replace(at, ini.find('\n', at) + 1 - at, c.launcher_add);
    }
    dir_.WriteFile("game/launcher/launcher.ini", ini);
    ClearTrace();
    fs::remove(dir_.Sub("out.log"));
    EXPECT_EQ(RunLauncher(), c.status) << c.what;
    // The status line, with a code of its own, is the reason ...
    std::vector<std::string> said = Traced({"post", "UM_STATUS_TEXT"});
    ASSERT_FALSE(said.empty()) << c.what;
    EXPECT_NE(said.back().find(c.reason), std::string::npos) << c.what << ": " << said.back();
    EXPECT_EQ(said.back().substr(said.back().size() - 2), "\t4") << c.what;
    // ... and the console says it on standard error.
    EXPECT_NE(Output().find("launcher: the update did not complete: "), std::string::npos)
        << c.what;
    EXPECT_NE(Output().find(c.reason), std::string::npos) << c.what << ": " << Output();
    EXPECT_TRUE(Traced({"post", "UM_UPDATE_DONE"}).empty()) << c.what;
  }
}

TEST_F(EngineDeadEndsTest, AMalformedPatchLineIsNamedInTheErrorBox) {
  dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.0\n");
  PublishPatchInfo("1.2", "1.0=1.1[0123abcd\n");
  EXPECT_EQ(RunLauncher(), 2);
  auto boxes = Traced({"box"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("box\tError\tThe patch list line for version 1.0 can't be read: "
                           "1.1[0123abcd\\n\\nPatchNotFound\tok\tok",
                           0),
            0u)
      << boxes[0];
  // Without a terminal the box is said on standard error, with the answer
  // taken for the player.
  EXPECT_NE(Output().find("Error: The patch list line for version 1.0 can't be read: "
                          "1.1[0123abcd\n\nPatchNotFound\n(no terminal: answered OK)\n"),
            std::string::npos)
      << Output();
}

// A box that names what the server sent says it on standard error without
// the control characters, which a terminal would take as commands.
TEST_F(EngineDeadEndsTest, ABoxReachesTheTerminalWithoutTheServersControlCharacters) {
  dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.0\n");
  PublishPatchInfo("1.2", "1.0=1.1[0123abcd\x1b" "c\x07\n");
  EXPECT_EQ(RunLauncher(), 2);
  std::string out = Output();
  EXPECT_NE(out.find("1.1[0123abcd?c?"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos) << out;
  // The trace keeps the text as it was (escaped there).
  ASSERT_EQ(Traced({"box"}).size(), 1u);
}

TEST_F(EngineDeadEndsTest, ARefusedFileIsSaidOnceARoundWithTheRoundNumber) {
  const std::string missing = nginx_->Url("/no-such-patchinfo.ini");
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInfo=" + missing + "\nGameExe=demo-game\n");
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_);
  // Three rounds at least: a second between two.
  uint64_t start = platform::NowMs();
  while (Output().find("Round 3:") == std::string::npos && platform::NowMs() - start < 20000) {
    platform::SleepMs(50);
  }
  kill(launcher.pid, SIGINT);
  EXPECT_EQ(Wait(launcher), 130);
  const std::string refusal = "not found on the server: " + missing + " (HTTP 404)";
  std::string out = Output();
  // The first round says each step and the refusal; every further one a
  // single line.
  EXPECT_NE(out.find("WaitForDownload " + missing + "\n" + refusal + "\nRound 1: " + refusal +
                     " Trying again...\nRound 2: " + refusal + " Trying again...\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("TryConnect"), out.rfind("TryConnect")) << out;
}

// An information file is small: an answer longer than 1 MiB (a wrong
// address, a server gone astray, an endless answer) is refused before any
// of it reaches the disk, for the patch and server information alike.
TEST_F(EngineDeadEndsTest, AnInformationFileLongerThanItMayBeIsNeverWritten) {
  const std::string huge = "[version]\nlatest_game=1.2\n;" + std::string(1100000, 'x') + "\n";
  for (const char* file : {"/patchinfo.ini", "/serverinfo.ini"}) {
    SCOPED_TRACE(file);
    PublishPatchInfo("1.2", patch_lines_);
    dir_.WriteFile("www/serverinfo.ini", "[server]\r\nname=demo\r\n");
    dir_.WriteFile(std::string("www") + file, huge);
    fs::remove(dir_.Sub("out.log"));
    Child launcher = Start(install_ + "/launcher.x86_64", {}, install_);
    uint64_t start = platform::NowMs();
    while (Output().find("Round 2:") == std::string::npos && platform::NowMs() - start < 20000) {
      platform::SleepMs(50);
    }
    kill(launcher.pid, SIGINT);
    EXPECT_EQ(Wait(launcher), 130);
    const std::string refusal =
        nginx_->Url(file) + " is longer than 1048576 bytes, more than it may be: refused";
    EXPECT_NE(Output().find("Round 1: " + refusal + " Trying again..."), std::string::npos)
        << Output();
    for (const auto& entry : fs::recursive_directory_iterator(install_ + "/launcher")) {
      if (entry.is_regular_file()) EXPECT_LT(entry.file_size(), 1000000u) << entry.path();
    }
  }
}

TEST_F(EngineDeadEndsTest, ScriptedAnswersAnswerTheStartQuestionToo) {
  const struct {
    std::vector<std::string> env;
    bool started;
    const char* said;
  } cases[] = {
      {{"LAUNCHER_ANSWERS=yes"}, true, ""},
      {{"LAUNCHER_ANSWERS=no"}, false, ""},
      {{}, false, "no terminal to ask on: the game was not started"},
  };
  for (const auto& c : cases) {
    ClearTrace();
    fs::remove(dir_.Sub("out.log"));
    EXPECT_EQ(RunLauncher({}, c.env), kUpdated);
    EXPECT_EQ(Traced({"start", install_ + "/demo-game"}).size(), c.started ? 1u : 0u);
    EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
  }
}

// The patches are never read again once their version is recorded: gone
// after a completed update, unless launcher.ini keeps them.
TEST_F(EngineDeadEndsTest, AppliedPatchesAreDeletedUnlessKept) {
  const std::string launcher_ini = ReadFileOrEmpty(install_ + "/launcher/launcher.ini");
  for (bool keep : {false, true}) {
    dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.0\n");
    dir_.WriteFile("game/launcher/launcher.ini", launcher_ini + (keep ? "KeepPatches=1\n" : ""));
    EXPECT_EQ(RunLauncher(), kUpdated);
    EXPECT_NE(VersionIni().find("LocalGame=1.2"), std::string::npos);
    for (const char* patch : {"game(1.0-1.1).epk", "game(1.1-1.2).epk"}) {
      EXPECT_EQ(fs::exists(install_ + "/launcher/" + patch), keep) << patch << " keep " << keep;
    }
  }
}

// A download that never gets a body leaves no empty file behind.
TEST_F(EngineDeadEndsTest, NoEmptyFileAfterAFailedHost) {
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInfo=http://no-such-host.invalid/patchinfo.ini\n"
                 "GameExe=demo-game\n");
  RunLauncher({}, {"LAUNCHER_ANSWERS=cancel"});
  EXPECT_EQ(Traced({"box"}).size(), 1u);
  EXPECT_FALSE(fs::exists(install_ + "/launcher/patchinfo.ini"));
}

class ProgressTest : public EngineUpdateTest {
 protected:
  static constexpr int64_t kRateBytes = 1024 * 1024;
  // The first patch carries 3 MiB that nginx sends at 1 MiB/s.
  size_t BigFileBytes() override { return 3 * 1024 * 1024; }
  std::string NginxExtra() override { return "location /patches/ { limit_rate 1m; }"; }
};

// The rate is the recent average from the first reports on, and the size
// left reaches 0 at the end.
TEST_F(ProgressTest, RateFromTheStartAndNothingLeftAtTheEnd) {
  EXPECT_EQ(RunLauncher(), kUpdated);
  // The reports of the first patch's download: between its "Downloading"
  // status and the next status.
  std::vector<std::pair<int64_t, int64_t>> reports;  // rate, KiB left
  bool in_patch = false;
  for (const auto& line : TraceLines()) {
    if (line.size() < 4 || line[0] != "post") continue;
    if (line[1] == "UM_STATUS_TEXT") {
      in_patch = line[2].find("Downloading") != std::string::npos &&
                 line[2].find("game(1.0-1.1)") != std::string::npos;
    } else if (in_patch && line[1] == "UM_DOWNLOAD_RATE") {
      reports.emplace_back(std::stoll(line[2]), std::stoll(line[3]));
    }
  }
  ASSERT_GT(reports.size(), 5u);
  const int64_t total_kib = reports.front().second;
  auto done_bytes = [&](int64_t left_kib) { return (total_kib - left_kib) * 1024; };
  // Within the first two seconds' bytes, a report shows a rate.
  bool early = false;
  for (const auto& [rate, left] : reports) {
    early = early || (rate > 0 && done_bytes(left) <= 2 * kRateBytes);
  }
  EXPECT_TRUE(early);
  // After the first second the rate stays near the real one, never 0
  // (nginx lets a second's worth through ahead, so the real average is up
  // to twice the limit at first).
  for (const auto& [rate, left] : reports) {
    if (done_bytes(left) < kRateBytes || left == 0) continue;
    EXPECT_GT(rate, kRateBytes / 2) << left;
    EXPECT_LT(rate, kRateBytes * 5 / 2) << left;
  }
  EXPECT_EQ(reports.back().second, 0);
}

}  // namespace
}  // namespace engine_testing
