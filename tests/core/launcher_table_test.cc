// LauncherTable: hits, misses and their text, a table hidden by a header,
// misses on many threads at once, and the shipped default tables.
#include "core/launcher_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "platform/file.h"
#include "tests/support/box_recorder.h"
#include "tests/support/temp_dir.h"

namespace core {
namespace {

std::string Wide(std::string_view text) { return "\xFF\xFE" + Utf8ToUtf16LeBytes(text); }

class LauncherTableTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseLauncherTable(); }
  // Loads `text` from launcher/launcher_table.ini below the temporary folder.
  void LoadText(std::string_view text) {
    path_ = dir_.WriteFile("launcher/launcher_table.ini", Wide(text));
    ASSERT_TRUE(LoadLauncherTable(path_));
  }
  testing_support::TempDir dir_;
  testing_support::BoxRecorder boxes_;
  std::string path_;
};

TEST_F(LauncherTableTest, HitsAndMisses) {
  LoadText("AppName=Game Launcher\r\nEmpty=\r\nappname=lower\r\n");
  EXPECT_TRUE(LauncherTableLoaded());
  EXPECT_EQ(GetText("AppName"), "Game Launcher");
  EXPECT_EQ(GetText("Empty"), "");
  EXPECT_EQ(GetText("Foo"), "Foo:isn't in str_tab:" + path_);
  EXPECT_EQ(GetText("APPNAME"), "APPNAME:isn't in str_tab:" + path_);
}

TEST_F(LauncherTableTest, TextsBelowAHeaderAreNeverFound) {
  LoadText("[Texts]\r\nAppName=Game Launcher\r\n");
  EXPECT_EQ(GetText("AppName"), "AppName:isn't in str_tab:" + path_);
}

TEST_F(LauncherTableTest, RelativePathsResolveAgainstTheCurrentDirectory) {
  dir_.WriteFile("launcher/launcher_table.ini", Wide("AppName=Here\r\n"));
  std::string old = platform::CurrentDirectory();
  ASSERT_TRUE(platform::ChangeDirectory(dir_.path()));
  EXPECT_TRUE(LoadLauncherTable("launcher/launcher_table.ini"));
  platform::ChangeDirectory(old);
  EXPECT_EQ(GetText("AppName"), "Here");
  EXPECT_EQ(GetText("X"), "X:isn't in str_tab:launcher/launcher_table.ini");
}

TEST_F(LauncherTableTest, FailedLoadLeavesNothingLoaded) {
  EXPECT_FALSE(LoadLauncherTable(dir_.Sub("missing/launcher_table.ini")));
  EXPECT_FALSE(LauncherTableLoaded());
  ASSERT_EQ(boxes_.boxes().size(), 1u);  // ReadWholeFile's report
  EXPECT_EQ(GetText("AppName"), "AppName:isn't in str_tab:");
}

TEST_F(LauncherTableTest, ConcurrentMissesEachKeepTheirOwnText) {
  LoadText("AppName=Game Launcher\r\n");
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::string key = "Missing" + std::to_string(t);
      std::string expected = key + ":isn't in str_tab:" + path_;
      for (int i = 0; i < 2000; ++i) {
        std::string miss = GetText(key);
        std::string hit = GetText("AppName");
        if (miss != expected || hit != "Game Launcher") ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// The placeholders of a text, in order ("s", "u", "f"), ignoring "%%".
std::string Placeholders(const std::string& text) {
  std::string kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && std::string_view("-0123456789.lI").find(text[j]) != std::string::npos)
      ++j;
    kinds += j < text.size() ? text[j] : '?';
    i = j;
  }
  return kinds;
}

TEST_F(LauncherTableTest, ShippedTablesHoldEveryKeyWithItsPlaceholders) {
  // Every key the launcher looks up, with the placeholders its use fills.
  const std::map<std::string, std::string> keys = {
      {"AlreadyRunning", ""},
      {"AppName", ""},
      {"CreateFileFailed", ""},
      {"Error", ""},
      {"ReadFileFailed", "s"},
      {"Reboot", ""},
      {"Warning", ""},
      {"CheckingMD5", ""},
      {"ClientRunning", ""},
      {"Decompressing", ""},
      {"DeleteFileFailed", "s"},
      {"UpdateOK", ""},
      {"PatchNotFound", ""},
      {"WaitDownloader", ""},
      {"BadHostName", "s"},
      {"AbnormalDisconnect", ""},
      {"ConnectFail", ""},
      {"Downloading", "s"},
      {"NotEnoughSpace", ""},
      {"PleaseFreeSpace", ""},
      {"TryConnect", ""},
      {"WaitForDownload", ""},
      {"WriteFail", ""},
      {"CreateFileMappingFailed", "s"},
      {"DecompressFailed", ""},
      {"EPKSeekError", "su"},
      {"NotEnoughMemoryForCreateFP", ""},
      {"OpenFileFailed", "s"},
      {"ReadEPKHeadFailed", "s"},
      {"ReadEPKTableFailed", "s"},
      {"TooLongFileName", "s"},
      {"UnknowEPKFormat", "s"},
      {"FailInCheckEPKFile", ""},
      {"FailInOpenEPKItem", ""},
      {"FailInWriteToEPK", ""},
      {"FindFreeEPKItemFailed", ""},
      {"ItemNotExistInEPK", ""},
      {"DownloadProgress", "f"},
      {"GameVersion", "s"},
      {"LatestGameVersion", "s"},
      {"FontName", ""},
      {"PatchDamaged", "s"},
      {"PatchInfoNotTrusted", ""},
      {"PatchInfoOutdated", ""},
      {"StartButton", ""},
      {"MinimiseButton", ""},
      {"CloseButton", ""},
      {"ProgressBar", ""},
      {"SecureConnectFail", "s"},
      {"SecureUnavailable", "s"},
      {"TrustFileUnusable", "ss"},
  };
  ASSERT_EQ(keys.size(), 51u);
  for (const char* name : {"launcher_table.ini", "launcher_table_zh.ini"}) {
    SCOPED_TRACE(name);
    std::string path = testing_support::SourceDir() + "/res/" + name;
    std::string bytes = testing_support::ReadFileOrEmpty(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string text = Utf16LeBytesToUtf8(bytes.substr(2));
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', lf + 1)) {
      ASSERT_TRUE(lf > 0 && text[lf - 1] == '\r') << "a line without CR LF";
    }
    ASSERT_TRUE(LoadLauncherTable(path));
    for (const auto& [key, kinds] : keys) {
      std::string value = GetText(key);
      EXPECT_EQ(value.find(":isn't in str_tab:"), std::string::npos) << key;
      EXPECT_FALSE(value.empty()) << key;
      EXPECT_EQ(Placeholders(value), kinds) << key << "=" << value;
    }
  }
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
}  // namespace core
