// The engine's configuration: folders, launcher.ini, version.ini, the
// embedded block's precedence, and recording new versions.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/text.h"
#include "engine/embedded_config.h"
#include "engine/process.h"
#include "engine/profile.h"
#include "tests/support/temp_dir.h"
#include "window/notifications.h"
#include "window/recording_window.h"

namespace engine {
namespace {

using testing_support::TempDir;

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetAppName("launcher");
    dir_.WriteFile("Game/launcher/launcher.ini",
                   "[Launcher]\r\n"
                   "PatchInfo=http://a/x/patchinfo.ini,http://b/y/patchinfo.ini\r\n"
                   "URL=http://news/\r\n"
                   "ManualURL=http://manual/\r\n"
                   "ServerInfo=http://a/serverinfo.ini?v=2\r\n"
                   "NewLauncher=launcher.x86_64\r\n"
                   "GameExe=bin\\demo-game\r\n");
    dir_.WriteFile("Game/launcher/version.ini",
                   "[version]\r\nLocalLauncher=1.0\r\nLocalGame=1.0.0.1\r\nIsMini=10\r\n");
  }
  std::string Program() const { return dir_.Sub("Game/launcher.x86_64"); }

  TempDir dir_;
};

TEST_F(ConfigurationTest, FoldersFilesAndValues) {
  Process p(Program(), "web 77");
  ASSERT_TRUE(p.config().loaded);
  std::string install = dir_.Sub("Game/");  // not case-folded on this system
  EXPECT_EQ(p.config().installDir, install);
  EXPECT_EQ(p.config().launcherIniPath, install + "launcher/launcher.ini");
  EXPECT_EQ(p.config().versionIniPath, install + "launcher/version.ini");
  EXPECT_EQ(p.config().gameExePath, install + "bin/demo-game");
  EXPECT_EQ(p.config().patchInfoUrl, "http://a/x/patchinfo.ini,http://b/y/patchinfo.ini");
  EXPECT_EQ(p.config().patchInfoFile, install + "launcher/patchinfo.ini");
  EXPECT_EQ(p.config().serverInfoFile, install + "launcher/serverinfo.ini");
  EXPECT_EQ(p.config().newLauncherFile,
            install + "launcher/launcher.x86_64");  // no "/": the whole value
  EXPECT_EQ(p.config().newDownloaderUrl, "");
  EXPECT_EQ(p.config().webPageUrls, "http://news/");
  EXPECT_EQ(p.config().manualUrl, "http://manual/");
  EXPECT_EQ(p.state().localLauncherVersion, "1.0");
  EXPECT_EQ(p.state().localGameVersion, "1.0.0.1");
  EXPECT_EQ(p.state().localDownloaderVersion, "");
  EXPECT_TRUE(p.config().isMini);
  EXPECT_EQ(p.config().passThrough, "web 77");
}

TEST_F(ConfigurationTest, IsMiniLooksAtTheFirstCharacter) {
  for (auto [value, mini] : {std::pair{"1", true}, {"10", true}, {"0", false}, {"", false}}) {
    ASSERT_TRUE(
        WriteProfileString(dir_.Sub("Game/launcher/version.ini"), "version", "IsMini", value));
    EXPECT_EQ(Process(Program(), std::nullopt).config().isMini, mini) << value;
  }
}

TEST_F(ConfigurationTest, MissingFilesLeaveItUnconfigured) {
  std::remove(dir_.Sub("Game/launcher/version.ini").c_str());
  EXPECT_FALSE(Process(Program(), std::nullopt).config().loaded);
  std::remove(dir_.Sub("Game/launcher/launcher.ini").c_str());
  EXPECT_FALSE(Process(Program(), std::nullopt).config().loaded);
}

TEST_F(ConfigurationTest, EmbeddedBlockComesFirst) {
  // The block sets PatchInfo, sets ManualURL empty and leaves URL out:
  // launcher.ini fills the other two.
  std::string text = std::string("\xFF\xFE") + core::Utf8ToUtf16LeBytes(
                                                   "[Launcher]\r\nPatchInfo=http://block/pi.ini\r\n"
                                                   "ManualURL=\r\nGameExe=evil\r\n");
  std::string block;
  ASSERT_TRUE(MakeConfigBlock(text, &block));
  ProcessOptions options;
  options.embedded_config_source = dir_.WriteFile("signed-program", "program bytes" + block);
  Process p(Program(), std::nullopt, options);
  ASSERT_TRUE(p.config().loaded);
  EXPECT_EQ(p.config().patchInfoUrl, "http://block/pi.ini");
  EXPECT_EQ(p.config().patchInfoFile, dir_.Sub("Game/launcher/pi.ini"));
  EXPECT_EQ(p.config().webPageUrls, "http://news/");
  EXPECT_EQ(p.config().manualUrl, "http://manual/");
  EXPECT_EQ(p.config().gameExePath, dir_.Sub("Game/bin/demo-game"));
}

TEST_F(ConfigurationTest, BlockFoundWhereverItLiesInTheProgramsTail) {
  // The tail is searched backwards in 64 KiB pieces: a block whose marker
  // crosses from one piece into the next, one far from the end (a long
  // trailer follows), and one after program code that holds the marker
  // itself are all found; the last marker counts.
  std::string text = std::string("\xFF\xFE") +
                     core::Utf8ToUtf16LeBytes("[Launcher]\r\nPatchInfo=http://block/pi.ini\r\n");
  std::string block;
  ASSERT_TRUE(MakeConfigBlock(text, &block));
  const std::string marker(reinterpret_cast<const char*>(ConfigMarker()), kConfigMarkerSize);
  const std::string code = std::string(300000, 'c') + marker + "\x40\0\0\0" + "code";
  // From the marker to the end, 65,548 bytes puts the marker's first byte
  // at the last place the second piece looks (its other bytes lie in the
  // first piece); one byte fewer or more moves it either way.
  for (size_t from_marker : {block.size(), size_t{65547}, size_t{65548}, size_t{65549},
                             size_t{1} << 20}) {
    SCOPED_TRACE(from_marker);
    std::string trailer(from_marker - block.size(), 't');
    ProcessOptions options;
    options.embedded_config_source = dir_.WriteFile("program", code + block + trailer);
    Process p(Program(), std::nullopt, options);
    EXPECT_EQ(p.config().patchInfoUrl, "http://block/pi.ini");
  }
  // A marker left too near the end for its size field isn't a block.
  ProcessOptions options;
  options.embedded_config_source = dir_.WriteFile("program", "program bytes" + marker + "123");
  Process p(Program(), std::nullopt, options);
  EXPECT_EQ(p.config().patchInfoUrl, "http://a/x/patchinfo.ini,http://b/y/patchinfo.ini");
}

TEST_F(ConfigurationTest, RecordingVersionsKeepsTheRestAndTellsTheWindow) {
  Process p(Program(), std::nullopt);
  ui::RecordingWindow window;
  p.AttachWindow(&window);
  EXPECT_TRUE(p.SetLocalGameVersion("1.0.0.2"));
  EXPECT_TRUE(p.SetLocalLauncherVersion("2.0"));
  EXPECT_EQ(testing_support::ReadFileOrEmpty(p.config().versionIniPath),
            "[version]\r\nLocalLauncher=2.0\r\nLocalGame=1.0.0.2\r\nIsMini=10\r\n");
  auto events = window.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].sent);
  EXPECT_EQ(events[0].notification.message, ui::UM_GAME_VERSION);
  EXPECT_EQ(events[0].notification.text, "1.0.0.2");
  EXPECT_EQ(events[1].notification.message, ui::UM_LAUNCHER_VERSION);
  EXPECT_EQ(p.state().localGameVersion, "1.0.0.2");

  // A write that fails is told to the caller; the version is used all the
  // same for the rest of the run.
  std::remove(p.config().versionIniPath.c_str());
  dir_.WriteFile("Game/launcher/version.ini/blocked", "");
  EXPECT_FALSE(p.SetLocalGameVersion("1.0.0.3"));
  EXPECT_EQ(p.state().localGameVersion, "1.0.0.3");
  p.AttachWindow(nullptr);
}

}  // namespace
}  // namespace engine
