// The version checks and the patch list of the patch information file.
#include "engine/version_check.h"

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "core/text.h"
#include "engine/process.h"
#include "tests/support/box_recorder.h"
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

TEST(VersionRulesTest, OnlySafeVersionsPass) {
  for (const char* ok : {"", "1.0.0.2", "2.0-beta_3", "Zz9"}) EXPECT_TRUE(IsSafeVersion(ok)) << ok;
  for (const char* bad :
       {"2.0|web evil", "\"0", "1,2", "1 2", "1/2", "1\\2", "1(2)", "%41", "1\n2", "\xC3\xA9"}) {
    EXPECT_FALSE(IsSafeVersion(bad)) << bad;
  }
}

// Every item of the list is one mirror's address: no text of the name can
// split an item or join two.
TEST(VersionRulesTest, PatchAddressesAreOneItemPerMirror) {
  struct Case {
    const char *url, *prefix, *to, *want;
  } cases[] = {
      {"http://a/,http://b/", "g", "2", "http://a/g(1-2).epk,http://b/g(1-2).epk"},
      {"http://a/", "g", "1,2", "\"http://a/g(1-1,2).epk\""},
      {"http://a/,http://b/", "x\"", "2", "http://a/x%22(1-2).epk,http://b/x%22(1-2).epk"},
      {"\"http://a/p,q/\",http://b/", "g", "2", "\"http://a/p,q/g(1-2).epk\",http://b/g(1-2).epk"},
  };
  for (const Case& c : cases) {
    std::string list = BuildPatchUrl(c.url, c.prefix, "1", c.to, "epk");
    EXPECT_EQ(list, c.want) << c.url << " " << c.prefix;
    EXPECT_EQ(core::SplitList(list, ',').size(), core::SplitList(c.url, ',').size()) << list;
  }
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

// A version that isn't safe stops the run before anything is applied, with
// a box naming the file and the key.
TEST_F(PatchListTest, UnsafeVersionsAreRefusedNamingFileAndKey) {
  dir_.WriteFile("launcher_table.ini",
                 "\xFF\xFE" + core::Utf8ToUtf16LeBytes("UnsafeVersion=%s|%s\r\nError=E\r\n"));
  ASSERT_TRUE(core::LoadLauncherTable(dir_.Sub("launcher_table.ini")));
  const std::string head = "[version]\nlatest_launch=1.0\nlatest_game=1.0.0.3\n";
  struct Case {
    std::string file;
    const char* key;  // "" when accepted
  } cases[] = {
      {head + "[patch]\n1.0.0.1=1.0.0.2[]\n", ""},
      {"[version]\nlatest_launch=2.0|web evil\n", "latest_launch"},
      {"[version]\nlatest_launch=\n", "latest_launch"},  // self-update with nothing to record
      {"[version]\nlatest_launch=1.0\nlatest_game=\"0\n", "latest_game"},
      {head + "latest_downloader=3 4\n", "latest_downloader"},
      {head + "[patch]\n1.0.0.1=1,2[]\n", "[patch] 1.0.0.1"},
      {head + "[patch]\n1.0.0.1=[abc]\n", "[patch] 1.0.0.1"},
      {head + "[patch]\n1.0.0.1=1.0.0.2[]\nx|y=1.0.0.3[]\n", "[patch] x|y"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("launcher/patchinfo.ini", c.file);
    testing_support::BoxRecorder boxes(platform::Answer::kOk);
    EXPECT_EQ(process_->CheckPublishedVersions(), *c.key == 0) << c.file;
    if (*c.key == 0) {
      EXPECT_TRUE(boxes.boxes().empty()) << c.file;
      continue;
    }
    ASSERT_EQ(boxes.boxes().size(), 1u) << c.file;
    EXPECT_EQ(boxes.boxes()[0].text, process_->config().patchInfoFile + "|" + c.key);
    EXPECT_EQ(boxes.boxes()[0].title, "E");
  }
  core::ReleaseLauncherTable();
}

}  // namespace
}  // namespace engine
