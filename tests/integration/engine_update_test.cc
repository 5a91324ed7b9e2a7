// The whole update, end to end: the built launcher runs in a temporary
// installation against nginx, and the trace, version.ini, the archives and
// the exit status tell what it did.
#include <gtest/gtest.h>

#include "platform/named_mutex.h"
#include "tests/integration/engine_update_fixture.h"

namespace engine_testing {
namespace {

constexpr int kUpdated = 0;
constexpr int kCancelled = 2;

size_t Requests(const testing_support::NginxServer& nginx, const std::string& path,
                std::vector<std::string>* ranges = nullptr) {
  size_t n = 0;
  for (const std::string& entry : nginx.AccessLog()) {
    auto fields = testing_support::NginxServer::Fields(entry);
    if (fields.empty() || fields[0] != "GET " + path + " HTTP/1.1") continue;
    ++n;
    if (ranges && fields.size() > 3) ranges->push_back(fields[3]);
  }
  return n;
}

const char kPatch1[] = "/patches/game(1.0-1.1).epk";
const char kPatch2[] = "/patches/game(1.1-1.2).epk";

TEST_F(EngineUpdateTest, UpToDateFetchesOnlyTheInformationFiles) {
  dir_.WriteFile("game/launcher/version.ini", "[version]\nLocalLauncher=1\nLocalGame=1.2\n");
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(EngineStatus(), std::vector<std::string>{"UpdateOK"});
  EXPECT_EQ(Traced({"send", "UM_GAME_VERSION"}),
            std::vector<std::string>{"send\tUM_GAME_VERSION\t1.2\t0"});
  EXPECT_EQ(Traced({"send", "UM_LATEST_GAME_VERSION"}),
            std::vector<std::string>{"send\tUM_LATEST_GAME_VERSION\t1.2\t0"});
  EXPECT_EQ(Traced({"post", "UM_UPDATE_DONE"}).size(), 1u);
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t0"});
  EXPECT_EQ(Requests(*nginx_, "/patchinfo.ini"), 1u);
  EXPECT_EQ(Requests(*nginx_, "/serverinfo.ini"), 1u);
  EXPECT_EQ(nginx_->AccessLog().size(), 2u);
  EXPECT_EQ(Installed("launcher/borough_config.ini"), "[server]\r\nname=demo\r\n");
  EXPECT_TRUE(Traced({"start"}).empty());  // no terminal: the game is not started
}

TEST_F(EngineUpdateTest, TwoChainedPatchesIntoTwoArchivesAndLooseFiles) {
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(EngineStatus(), (std::vector<std::string>{"CheckingMD5", "Decompressing", "CheckingMD5",
                                                      "Decompressing", "UpdateOK"}));
  EXPECT_EQ(
      Traced({"send", "UM_GAME_VERSION"}),
      (std::vector<std::string>{"send\tUM_GAME_VERSION\t1.0\t0", "send\tUM_GAME_VERSION\t1.1\t0",
                                "send\tUM_GAME_VERSION\t1.2\t0"}));
  // The rest of version.ini stays as it was.
  EXPECT_EQ(VersionIni(),
            "; installed versions\r\n[version]\r\nLocalLauncher=1\r\nLocalGame=1.2\r\n");
  ExpectTree("v3");
  EXPECT_EQ(Installed("docs/notes.txt"), "notes of 3\n");
  EXPECT_EQ(Requests(*nginx_, kPatch1), 1u);
  EXPECT_EQ(Requests(*nginx_, kPatch2), 1u);
  // The closing notifications, in order.
  auto lines = TraceLines();
  std::vector<std::string> tail;
  for (size_t i = lines.size() >= 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) {
    tail.push_back(lines[i][0] + " " + lines[i][1] +
                   (lines[i].size() > 2 ? " " + lines[i][2] : ""));
  }
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "post UM_PROGRESS_RANGE 100", "post UM_PROGRESS_POS 100",
                      "post UM_STATUS_TEXT UpdateOK", "post UM_UPDATE_DONE 0", "exit 0"}));

  // A second run finds the game current.
  ClearTrace();
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(EngineStatus(), std::vector<std::string>{"UpdateOK"});
}

TEST_F(EngineUpdateTest, WrongLocalCopyIsFoundByItsDigestAndFetchedAgain) {
  // A copy of the right length but the wrong bytes counts as complete for
  // the download; its MD5 gives it away.
  size_t size = ReadFileOrEmpty(www_ + kPatch1).size();
  dir_.WriteFile("game/launcher/game(1.0-1.1).epk", std::string(size, 'x'));
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_EQ(Requests(*nginx_, kPatch1), 2u);
  EXPECT_EQ(EngineStatus()[0], "CheckingMD5");
  EXPECT_EQ(EngineStatus()[1], "CheckingMD5");
  ExpectTree("v3");
}

TEST_F(EngineUpdateTest, PartialLocalCopyIsResumed) {
  std::string patch = ReadFileOrEmpty(www_ + kPatch1);
  dir_.WriteFile("game/launcher/game(1.0-1.1).epk", patch.substr(0, patch.size() / 2));
  EXPECT_EQ(RunLauncher(), kUpdated);
  std::vector<std::string> ranges;
  EXPECT_EQ(Requests(*nginx_, kPatch1, &ranges), 1u);
  EXPECT_EQ(ranges, std::vector<std::string>{"bytes=" + std::to_string(patch.size() / 2) + "-"});
  ExpectTree("v3");
}

TEST_F(EngineUpdateTest, DeadFirstMirrorIsPassedOver) {
  // Port 1 on loopback refuses connections.
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInfo=http://127.0.0.1:1/patchinfo.ini," +
                     nginx_->Url("/patchinfo.ini") +
                     "\nServerInfo=" + nginx_->Url("/serverinfo.ini") + "\nGameExe=demo-game\n");
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_FALSE(Traced({"post", "UM_STATUS_TEXT", "ConnectFail"}).empty());
  EXPECT_NE(VersionIni().find("LocalGame=1.2"), std::string::npos);
  ExpectTree("v3");
}

TEST_F(EngineUpdateTest, EmbeddedBlockComesBeforeLauncherIni) {
  // launcher.ini names a server that isn't there; the block appended to
  // the program names the real one.
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\nPatchInfo=http://127.0.0.1:1/patchinfo.ini\nGameExe=demo-game\n");
  std::string ini =
      dir_.WriteFile("block.ini", "[Launcher]\nPatchInfo=" + nginx_->Url("/patchinfo.ini") +
                                      "\nServerInfo=" + nginx_->Url("/serverinfo.ini") + "\n");
  ASSERT_EQ(Tool("launcher-tool", {"embed-config", install_ + "/launcher.x86_64", ini}), 0);
  EXPECT_EQ(RunLauncher(), kUpdated);
  EXPECT_TRUE(Traced({"post", "UM_STATUS_TEXT", "ConnectFail"}).empty());
  ExpectTree("v3");
}

TEST_F(EngineUpdateTest, RunningGameAnsweredCancel) {
  setenv("XDG_RUNTIME_DIR", dir_.Sub("run").c_str(), 1);
  platform::NamedMutex game;
  bool exists = true;
  ASSERT_TRUE(game.Create("Zemra_client", &exists));
  ASSERT_FALSE(exists);
  EXPECT_EQ(RunLauncher({}, {"LAUNCHER_ANSWERS=cancel"}), kCancelled);
  EXPECT_EQ(Traced({"box"}), std::vector<std::string>{"box\t\tClientRunning\tretrycancel\tcancel"});
  EXPECT_EQ(Traced({"exit"}), std::vector<std::string>{"exit\t2"});
  // Nothing was changed: the box comes before the first change.
  EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
  ExpectTree("v1");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(EngineUpdateTest, RunningGameAnsweredRetryOnceItHasEnded) {
  setenv("XDG_RUNTIME_DIR", dir_.Sub("run").c_str(), 1);
  platform::NamedMutex game;
  bool exists = true;
  ASSERT_TRUE(game.Create("Zemra_client", &exists));
  // The question waits on the launcher's terminal until the game has ended;
  // then the answer is Retry, and No to starting the game at the end.
  Child launcher = Start(install_ + "/launcher.x86_64", {}, install_, {}, /*terminal_stdin=*/true);
  uint64_t start = platform::NowMs();
  while (ReadFileOrEmpty(dir_.Sub("out.log")).find("ClientRunning") == std::string::npos &&
         platform::NowMs() - start < 30000) {
    platform::SleepMs(20);
  }
  game.Release();
  ASSERT_EQ(write(launcher.stdin_fd, "r\nn\n", 4), 4);
  EXPECT_EQ(Wait(launcher), kUpdated);
  EXPECT_EQ(Traced({"box"}), std::vector<std::string>{"box\t\tClientRunning\tretrycancel\tretry"});
  ExpectTree("v3");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(EngineUpdateTest, MissingPatchOpensTheManualPage) {
  PublishPatchInfo("1.2", "1.1=1.2[]\n");
  EXPECT_EQ(RunLauncher(), kCancelled);
  EXPECT_EQ(Traced({"box"}), std::vector<std::string>{"box\tError\tPatchNotFound\tok\tok"});
  EXPECT_EQ(Traced({"start"}),
            std::vector<std::string>{"start\t/bin/true\thttp://manual.example/full-game\t"});
  EXPECT_NE(VersionIni().find("LocalGame=1.0\r\n"), std::string::npos);
}

TEST_F(EngineUpdateTest, PatchListThatLeadsInACircleEndsAsMissing) {
  PublishPatchInfo("1.2", "1.0=1.1[]\n1.1=1.0[]\n");
  EXPECT_EQ(RunLauncher(), kCancelled);
  EXPECT_EQ(Traced({"box"}), std::vector<std::string>{"box\tError\tPatchNotFound\tok\tok"});
}

TEST_F(EngineUpdateTest, HiddenModeStartsTheGameByItself) {
  EXPECT_EQ(RunLauncher({"web", "77"}, {"DEMO_GAME_SECONDS=0"}), kUpdated);
  EXPECT_EQ(Traced({"start"}), std::vector<std::string>{"start\t" + install_ + "/demo-game\t" +
                                                        "launcher|web 77\t" + install_ + "/"});
  uint64_t start = platform::NowMs();
  while (Installed("demo-game.log").empty() && platform::NowMs() - start < 10000) {
    platform::SleepMs(20);
  }
  EXPECT_EQ(Installed("demo-game.log"), "launcher|web 77\t" + install_ + "\n");
  ExpectTree("v3");
}

TEST_F(EngineUpdateTest, QuotedValuesAndAUtf16PatchInformationFileAreReadAsOnWindows) {
  // Values in double quotes lose them; the patch information file is
  // published as UTF-16LE with its byte-order mark.
  dir_.WriteFile("game/launcher/launcher.ini",
                 "[Launcher]\r\nPatchInfo=\"" + nginx_->Url("/patchinfo.ini") +
                     "\"\r\nServerInfo=" + nginx_->Url("/serverinfo.ini") +
                     "\r\nGameExe=\"demo-game\"\r\n");
  std::string utf8 = ReadFileOrEmpty(www_ + "/patchinfo.ini");
  dir_.WriteFile("www/patchinfo.ini", "\xFF\xFE" + core::Utf8ToUtf16LeBytes(utf8));
  EXPECT_EQ(RunLauncher({"web", "77"}, {"DEMO_GAME_SECONDS=0"}), kUpdated);
  EXPECT_EQ(Traced({"start"}), std::vector<std::string>{"start\t" + install_ + "/demo-game\t" +
                                                        "launcher|web 77\t" + install_ + "/"});
  EXPECT_NE(VersionIni().find("LocalGame=1.2"), std::string::npos) << VersionIni();
  ExpectTree("v3");
}

}  // namespace
}  // namespace engine_testing
