// The profile reader and writer of launcher.ini, version.ini and the patch
// information file.
#include "engine/profile.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/fault.h"
#include "tests/support/temp_dir.h"

namespace engine {
namespace {

TEST(ProfileValueTest, ReadsLikeTheProfileFunctions) {
  const std::string text =
      "\xEF\xBB\xBF; comment=no\r\n"
      "[Other]\r\n"
      "PatchInfo=wrong\r\n"
      "  [ launcher ]  \r\n"
      "  patchinfo   =   http://a/p.ini   \r\n"
      "PatchInfo=second\r\n"
      "Empty=\r\n"
      "Eq=a=b\r\n"
      "NoEquals\r\n"
      "[launcher]\r\n"
      "Late=never\r\n"
      "[Quoted]\r\n"
      "Double = \"bin\\game.exe\" \r\n"
      "Single='x y'\r\n"
      "Inner=a \"b\" c\r\n"
      "Unpaired=\"open\r\n"
      "Mixed=\"x'\r\n"
      "One=\"\r\n";
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Launcher", "PatchInfo", "http://a/p.ini"},  // names without case, value trimmed
      {"LAUNCHER", "PATCHINFO", "http://a/p.ini"},  // the first key wins
      {"Launcher", "Empty", ""},
      {"Launcher", "Eq", "a=b"},  // key up to the first "="
      {"Launcher", "NoEquals", ""},
      {"Launcher", "Late", ""},  // only the first such section counts
      {"Other", "PatchInfo", "wrong"},
      {"Missing", "PatchInfo", ""},
      {"Launcher", "; comment", ""},
      {"Quoted", "Double", "bin\\game.exe"},  // a pair of quotes goes
      {"Quoted", "Single", "x y"},
      {"Quoted", "Inner", "a \"b\" c"},  // quotes inside stay
      {"Quoted", "Unpaired", "\"open"},
      {"Quoted", "Mixed", "\"x'"},
      {"Quoted", "One", "\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileValue(text, c.section, c.key), c.want) << c.section << "/" << c.key;
  }
}

TEST(ProfileValueTest, CutsValuesAt511Characters) {
  std::string longv(600, 'x');
  EXPECT_EQ(ProfileValue("[s]\nk=" + longv + "\n", "s", "k").size(), 511u);
  // Characters, not bytes: a two-byte character counts once and is never split.
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(ProfileValue("[s]\nk=" + wide + "\n", "s", "k"), wide.substr(0, 1022));
}

TEST(SetProfileValueTest, ChangesOnlyTheValue) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      // An existing value is rewritten in place; blanks after "=" stay.
      {"; keep\r\n[version]\r\nLocalGame = 1.0  \r\nIsMini=0\r\n", "Version", "localgame", "1.1",
       "; keep\r\n[version]\r\nLocalGame = 1.1\r\nIsMini=0\r\n"},
      // A new key goes after the section's last entry, before blank lines.
      {"[version]\nA=1\n\n[other]\nB=2\n", "version", "C", "3",
       "[version]\nA=1\nC=3\n\n[other]\nB=2\n"},
      // A last line without a line break gets one.
      {"[version]\nA=1", "version", "B", "2", "[version]\nA=1\nB=2\n"},
      // A new section goes to the end, with the file's own line ending.
      {"[a]\r\nx=1", "version", "LocalGame", "1.0", "[a]\r\nx=1\r\n[version]\r\nLocalGame=1.0\r\n"},
      {"", "version", "LocalGame", "1.0", "[version]\r\nLocalGame=1.0\r\n"},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    ASSERT_TRUE(SetProfileValue(&text, c.section, c.key, c.value)) << c.before;
    EXPECT_EQ(text, c.after) << c.before;
    EXPECT_EQ(ProfileValue(text, c.section, c.key), c.value);
  }
}

TEST(SetProfileValueTest, RefusesWhatWouldAddLines) {
  std::string text = "[version]\nLocalGame=1.0\n";
  const std::string before = text;
  EXPECT_FALSE(SetProfileValue(&text, "version", "LocalGame", "1.1\n[version]\nIsMini=1"));
  EXPECT_FALSE(SetProfileValue(&text, "version", "LocalGame", "1.1\r"));
  EXPECT_FALSE(SetProfileValue(&text, "version", "Local=Game", "1"));
  EXPECT_FALSE(SetProfileValue(&text, "ver]sion", "LocalGame", "1"));
  EXPECT_FALSE(SetProfileValue(&text, "version", "", "1"));
  EXPECT_EQ(text, before);
}

TEST(WriteProfileStringTest, CreatesAndReplacesTheFileAsAWhole) {
  testing_support::TempDir dir;
  std::string path = dir.Sub("version.ini");
  ASSERT_TRUE(WriteProfileString(path, "version", "LocalGame", "1.0"));
  ASSERT_TRUE(WriteProfileString(path, "version", "LocalLauncher", "7"));
  EXPECT_EQ(ReadProfileString(path, "VERSION", "localgame"), "1.0");
  EXPECT_EQ(ReadProfileString(path, "version", "LocalLauncher"), "7");
  EXPECT_EQ(ReadProfileString(dir.Sub("missing.ini"), "version", "LocalGame"), "");

  // A rename that fails leaves the old file as it was.
  std::string before = testing_support::ReadFileOrEmpty(path);
  platform::FaultPlan plan;
  plan.kind = platform::FaultKind::kFailRename;
  plan.at = 1;
  platform::SetFaultPlan(plan);
  EXPECT_FALSE(WriteProfileString(path, "version", "LocalGame", "2.0"));
  platform::ClearFaultPlan();
  EXPECT_EQ(testing_support::ReadFileOrEmpty(path), before);
}

TEST(WriteProfileStringTest, Utf16FilesAreReadAndStayUtf16) {
  testing_support::TempDir dir;
  std::string bom = "\xFF\xFE";
  std::string path = dir.WriteFile(
      "patchinfo.ini",
      bom + core::Utf8ToUtf16LeBytes("[version]\r\nlatest_game=1.2\r\nname=\xE5\xBE\xAE\r\n"));
  EXPECT_EQ(ReadProfileString(path, "version", "latest_game"), "1.2");
  EXPECT_EQ(ReadProfileString(path, "version", "name"), "\xE5\xBE\xAE");
  EXPECT_TRUE(ProfileFileHasSection(path, "Version"));
  EXPECT_FALSE(ProfileFileHasSection(path, "patch"));
  ASSERT_TRUE(WriteProfileString(path, "version", "latest_game", "1.3"));
  EXPECT_EQ(
      testing_support::ReadFileOrEmpty(path),
      bom + core::Utf8ToUtf16LeBytes("[version]\r\nlatest_game=1.3\r\nname=\xE5\xBE\xAE\r\n"));
}

TEST(WriteProfileStringTest, Utf16RewriteKeepsEveryOtherByte) {
  testing_support::TempDir dir;
  // A lone high and a lone low surrogate, a pair, and an odd last byte:
  // none of it may change outside the rewritten line.
  auto units = [](std::u16string text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return bytes;
  };
  std::u16string head =
      u"[x]\r\nlone=\xD800-\xDC01\r\npair=\xD83D\xDE00\r\n[version]\r\nLocalGame=";
  std::u16string tail = u"\r\nlast=\xDBFF";
  std::string path = dir.WriteFile("version.ini", units(head + u"1.0" + tail) + "\x41");
  ASSERT_TRUE(WriteProfileString(path, "version", "LocalGame", "1.1"));
  EXPECT_EQ(testing_support::ReadFileOrEmpty(path), units(head + u"1.1" + tail) + "\x41");
}

TEST(ProfileValueTest, LinesHoldingU0000MeanNothing) {
  const char raw[] = "[version]\nurl=http://a/\0.evil/\nurl=http://b/\n[p\0]\nk=v\n";
  const std::string text(raw, sizeof raw - 1);
  EXPECT_EQ(ProfileValue(text, "version", "url"), "http://b/");
  EXPECT_EQ(ProfileValue(text, "p", "k"), "");
  EXPECT_FALSE(ProfileHasSection(text, "p"));
}

}  // namespace
}  // namespace engine
