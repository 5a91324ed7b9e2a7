// The case-blind name key against Windows itself: the system's upper-case
// table of UTF-16 code units (the one its file systems compare names by),
// and its file system finding a file by a name of another case.
#include "core/name_case.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Win32NameCaseTest, TheTableIsTheSystemsUpperCaseTable) {
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  std::vector<std::string> differ;
  for (uint32_t c = 0; c < 0x10000; ++c) {
    char16_t ours = core::UpperNameUnit(static_cast<char16_t>(c));
    WCHAR theirs = upcase(static_cast<WCHAR>(c));
    if (ours == theirs) continue;
    char line[48];
    std::snprintf(line, sizeof line, "%04X: ours %04X, system %04X", c, ours, theirs);
    differ.push_back(line);
  }
  EXPECT_TRUE(differ.empty()) << differ.size() << " differ, first "
                              << ::testing::PrintToString(std::vector<std::string>(
                                     differ.begin(),
                                     differ.begin() + std::min<size_t>(differ.size(), 40)));
}

TEST(Win32NameCaseTest, TheFileSystemFindsWhatTheKeyMatches) {
  testing_support::TempDir dir;
  const char* pairs[][2] = {
      {"readme.txt", "README.TXT"},
      {"\xC3\xA9t\xC3\xA9.txt", "\xC3\x89T\xC3\x89.TXT"},                        // été, ÉTÉ
      {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0", "\xD0\x98\xD0\x93\xD0\xA0\xD0\x90"},  // игра
  };
  for (const auto& pair : pairs) {
    ASSERT_TRUE(platform::OpenFile(dir.Sub(pair[0]), platform::Access::kWrite,
                                   platform::Disposition::kCreateNew)
                    .valid());
    EXPECT_TRUE(platform::IsRegularFile(dir.Sub(pair[1]))) << pair[1];
    EXPECT_EQ(core::NameCaseKey(pair[0]), core::NameCaseKey(pair[1]));
  }
}

}  // namespace
