// The version checks and the patch list of the patch information file.
#include "engine/version_check.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "engine/process.h"
#include "tests/support/temp_dir.h"
#include "window/notifications.h"
#include "window/recording_window.h"

namespace engine {
namespace {

TEST(VersionRulesTest, GameVersionsSortAsTexts) {
  EXPECT_TRUE(GameVersionBefore("1.0.0.1", "1.0.0.2"));
  EXPECT_FALSE(GameVersionBefore("1.0.0.9", "1.0.0.10"));  // text order, not numbers
  EXPECT_FALSE(GameVersionBefore("1.0", "1.0"));
  EXPECT_FALSE(GameVersionBefore("1.0", ""));  // nothing sorts before the empty text
  EXPECT_TRUE(GameVersionBefore("", "1.0"));
  // UTF-16 order: U+FF01 sorts after U+10000 (a surrogate pair) in UTF-16
  // although its UTF-8 bytes sort before.
  EXPECT_TRUE(GameVersionBefore("\xF0\x90\x80\x80", "\xEF\xBC\x81"));
}

TEST(VersionRulesTest, PatchEntries) {
  struct Case {
    const char* value;
    bool ok;
    const char* target;
    const char* digest;
  } cases[] = {
      {"1.0.0.2[0123456789abcdef0123456789abcdef]", true, "1.0.0.2",
       "0123456789abcdef0123456789abcdef"},
      {" 1.0.0.2 [ ABCDEF0123456789ABCDEF0123456789 ]", true, "1.0.0.2",
       "abcdef0123456789abcdef0123456789"},
      {"1.1[]", true, "1.1", ""},
      {"1.1[abc]]", true, "1.1", "abc"},
      {"", false, "", ""},
      {"1.1", false, "", ""},
      {"1.1[abc", false, "", ""},
      {"1.1]abc[", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string target, digest;
    EXPECT_EQ(ParsePatchEntry(c.value, &target, &digest), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(target, c.target) << c.value;
    EXPECT_EQ(digest, c.digest) << c.value;
  }
  EXPECT_EQ(BuildPatchUrl("http://h/p/", "game", "1.0.0.1", "1.0.0.2", "epk"),
            "http://h/p/game(1.0.0.1-1.0.0.2).epk");
}

class PatchListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::SetAppName("launcher");
    dir_.WriteFile("launcher/launcher.ini",
                   "[Launcher]\nPatchInfo=http://h/patchinfo.ini\nGameExe=g\n");
    dir_.WriteFile("launcher/version.ini",
                   "[version]\nLocalLauncher=1.0\nLocalGame=1.0.0.1\nLocalDownloader=3\n");
    dir_.WriteFile("launcher/patchinfo.ini",
                   "[version]\nlatest_launch=1.0\nlatest_downloader=2\nlatest_game=1.0.0.3\n"
                   "url=http://h/patches/\nprefix=game\nsuffix=epk\n"
                   "[patch]\n1.0.0.1 = 1.0.0.2 [ ABCDEF0123456789ABCDEF0123456789 ]\n"
                   "1.0.0.2=1.0.0.3[]\n");
    process_ = std::make_unique<Process>(dir_.Sub("launcher.x86_64"), std::nullopt);
    ASSERT_TRUE(process_->config().loaded);
    process_->AttachWindow(&window_);
  }
  void TearDown() override { process_->AttachWindow(nullptr); }

  testing_support::TempDir dir_;
  ui::RecordingWindow window_;
  std::unique_ptr<Process> process_;
};

TEST_F(PatchListTest, LauncherAndDownloaderVersionsCompareExactly) {
  EXPECT_FALSE(process_->CheckLauncherVersion());
  EXPECT_EQ(window_.Texts(ui::UM_LATEST_LAUNCHER_VERSION), std::vector<std::string>{"1.0"});
  EXPECT_TRUE(process_->CheckDownloaderVersion());  // older counts as different
  EXPECT_EQ(process_->state().latestDownloaderVersion, "2");
  process_->SetLocalLauncherVersion("1.0 ");
  EXPECT_TRUE(process_->CheckLauncherVersion());
}

TEST_F(PatchListTest, WalksTheChain) {
  ASSERT_EQ(process_->PrepareNextPatch(), 1);
  EXPECT_EQ(process_->state().patchUrl, "http://h/patches/game(1.0.0.1-1.0.0.2).epk");
  EXPECT_EQ(process_->state().patchTargetVersion, "1.0.0.2");
  EXPECT_EQ(process_->state().patchDigest, "abcdef0123456789abcdef0123456789");
  process_->SetLocalGameVersion("1.0.0.2");
  ASSERT_EQ(process_->PrepareNextPatch(), 1);
  EXPECT_EQ(process_->state().patchUrl, "http://h/patches/game(1.0.0.2-1.0.0.3).epk");
  EXPECT_EQ(process_->state().patchDigest, "");
  process_->SetLocalGameVersion("1.0.0.3");
  EXPECT_EQ(process_->PrepareNextPatch(), 0);
  EXPECT_EQ(process_->state().patchUrl, "");
  EXPECT_EQ(process_->state().patchTargetVersion, "");
  EXPECT_EQ(window_.Texts(ui::UM_LATEST_GAME_VERSION),
            (std::vector<std::string>{"1.0.0.3", "1.0.0.3", "1.0.0.3"}));
}

}  // namespace
}  // namespace engine
