// The first half of the self-update: the hand-over command line, the
// program check of the downloaded launcher (every wrong signature deletes it
// and keeps the running launcher), and the hand-over itself in a child.
#include "engine/self_update.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/ini_table.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/signature.h"
#include "tests/engine/downloader_fixture.h"
#include "tests/support/box_recorder.h"

namespace {

using engine_testing::InstallationTest;
using testing_support::ReadFileOrEmpty;

TEST(ReplacementCommandLineTest, JoinsPathPidVersionAndText) {
  EXPECT_EQ(engine::ReplacementCommandLine("/g/launcher.x86_64", 4242, "1.2", ""),
            "/g/launcher.x86_64|4242|1.2|");
  EXPECT_EQ(engine::ReplacementCommandLine("/g/launcher.x86_64", 4242, "1.2", "web 77"),
            "/g/launcher.x86_64|4242|1.2|web 77");
}

// Splitting the line at "|" gives back exactly the tokens it was made of,
// or the line is refused ("") when it couldn't.
TEST(ReplacementCommandLineTest, CarriesItsTokensOrRefuses) {
  struct Case {
    const char *path, *version, *text, *line;
  } cases[] = {
      {"/g/a|b/launcher.x86_64", "1.2", "", "\"/g/a|b/launcher.x86_64\"|7|1.2|"},
      {"/g/launcher.x86_64", "1.2", "web a|b", "/g/launcher.x86_64|7|1.2|\"web a|b\""},
      {"/g/\"q/launcher.x86_64", "1.2", "", ""},
      {"/g/launcher.x86_64", "", "web 77", ""},
      {"/g/launcher.x86_64", "2.0|web evil", "", ""},
      {"/g/launcher.x86_64", "\"0", "", ""},
      {"", "1.2", "", ""},
  };
  for (const Case& c : cases) {
    std::string line = engine::ReplacementCommandLine(c.path, 7, c.version, c.text);
    EXPECT_EQ(line, c.line) << c.path << " " << c.version << " " << c.text;
    if (line.empty()) continue;
    std::vector<std::string> want = {c.path, "7", c.version};
    if (*c.text) want.push_back(c.text);
    EXPECT_EQ(core::SplitList(line, '|'), want) << line;
  }
}

TEST(ParseProcessIdTest, ReadsLikeAtoi) {
  struct {
    const char* text;
    uint32_t pid;
  } cases[] = {{"4242", 4242}, {"  17", 17},       {"+9", 9},
               {"12ab", 12},   {"abc", 0},         {"", 0},
               {"-5", 0},      {"99999999999", 0}, {"4294967295", 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(engine::ParseProcessId(c.text), c.pid) << c.text;
}

class SelfUpdateTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    std::string error;
    ASSERT_TRUE(platform::GenerateSigningKey(dir_.Sub("key.pem"), &key_, &error)) << error;
    platform::PublicKey other{};
    ASSERT_TRUE(platform::GenerateSigningKey(dir_.Sub("other.pem"), &other, &error)) << error;
    Sign(launcher_, "key.pem");
  }

  void Sign(const std::string& path, const std::string& key) {
    platform::PublicKey signer{};
    std::string error;
    ASSERT_TRUE(platform::SignProgramFile(path, dir_.Sub(key), &signer, &error)) << error;
  }

  engine::Process& Engine(std::optional<std::string> pass_through = std::nullopt) {
    engine::Process& p = MakeEngine(
        "NewLauncher=http://h/launcher.x86_64\nPatchInfo=http://h/patchinfo.ini\n"
        "GameExe=g\n",
        "LocalLauncher=1.0\n", std::move(pass_through));
    dir_.WriteFile("launcher/patchinfo.ini", "[version]\nlatest_launch=1.2\n");
    EXPECT_EQ(p.config().patchInfoFile, dir_.Sub("launcher/patchinfo.ini"));
    return p;
  }

  // A new launcher that records its arguments and working folder.
  std::string NewLauncher() {
    return "#!/bin/sh\nprintf '%s|%s' \"$*\" \"$(pwd)\" > \"$(dirname \"$0\")/args\"\nexit 0\n";
  }

  platform::PublicKey key_{};
};

TEST_F(SelfUpdateTest, WronglySignedLaunchersAreDeletedAndNeverStarted) {
  engine::Process& p = Engine();
  std::string good = dir_.WriteFile("good", NewLauncher());
  Sign(good, "key.pem");
  std::string signed_bytes = ReadFileOrEmpty(good);
  std::string tampered = signed_bytes;
  tampered[12] ^= 1;
  struct {
    const char* name;
    std::string contents;
    const char* key;
  } cases[] = {
      {"unsigned", NewLauncher(), nullptr},
      {"tampered", tampered, nullptr},
      {"cut short", signed_bytes.substr(0, signed_bytes.size() - 40), nullptr},
      {"other signer", NewLauncher(), "other.pem"},
  };
  for (const auto& c : cases) {
    dir_.WriteFile("launcher/launcher.x86_64", c.contents);
    if (c.key) Sign(p.config().newLauncherFile, c.key);
    p.LaunchNewLauncher();  // returns: refused
    EXPECT_FALSE(platform::IsRegularFile(p.config().newLauncherFile)) << c.name;
  }
  EXPECT_EQ(Trace().find("start\t"), std::string::npos);
  EXPECT_NE(ReadFileOrEmpty(launcher_).find("old launcher"), std::string::npos);
}

TEST_F(SelfUpdateTest, AnUnsignedRunningLauncherAcceptsNothing) {
  dir_.WriteFile("launcher.x86_64", "old launcher, unsigned");
  engine::Process& p = Engine();
  dir_.WriteFile("launcher/launcher.x86_64", NewLauncher());
  Sign(p.config().newLauncherFile, "key.pem");
  p.LaunchNewLauncher();  // returns: refused
  EXPECT_FALSE(platform::IsRegularFile(p.config().newLauncherFile));
}

// A published version that can't travel in the hand-over line as one token
// keeps the running launcher, with a box, even when the program is sound.
TEST_F(SelfUpdateTest, AnUnusableVersionKeepsTheRunningLauncher) {
  engine::Process& p = Engine("web 77");
  for (const char* version : {"2.0|web evil", ""}) {
    dir_.WriteFile("launcher/patchinfo.ini", std::string("[version]\nlatest_launch=") + version);
    dir_.WriteFile("launcher/launcher.x86_64", NewLauncher());
    Sign(p.config().newLauncherFile, "key.pem");
    // In a child: a hand-over would end it at once with status 0.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      testing_support::BoxRecorder boxes(platform::Answer::kOk);
      p.LaunchNewLauncher();  // returns: refused
      _exit(boxes.boxes().size() == 1 ? 42 : 43);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << version << " " << status;
  }
  EXPECT_EQ(Trace().find("start\t"), std::string::npos) << Trace();
}

TEST_F(SelfUpdateTest, ARightlySignedLauncherIsStartedWithTheHandOverLine) {
  engine::Process& p = Engine("web 77");
  dir_.WriteFile("launcher/launcher.x86_64", NewLauncher());
  Sign(p.config().newLauncherFile, "key.pem");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    p.LaunchNewLauncher();
    _exit(42);  // only reached when the check failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string line = launcher_ + "|" + std::to_string(child) + "|1.2|web 77";
  std::string expected_args = line + "|" + dir_.path();
  std::string args;
  for (int i = 0; i < 100 && args.empty(); ++i, platform::SleepMs(20)) {
    args = ReadFileOrEmpty(dir_.Sub("launcher/args"));
  }
  EXPECT_EQ(args, expected_args);
  EXPECT_NE(Trace().find("start\t" + p.config().newLauncherFile + "\t" + line + "\t" + dir_.path() +
                         "/\n"),
            std::string::npos)
      << Trace();
  EXPECT_NE(Trace().find("exit\t0"), std::string::npos);
}

}  // namespace
