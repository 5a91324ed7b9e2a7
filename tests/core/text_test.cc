// UTF-8 <-> UTF-16 conversions: round trips, malformed input, zero units.
#include "core/text.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(TextTest, RoundTripsEveryPlane) {
  const std::string text = "abc \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";  // "abc 中文 😀"
  std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"abc \u4E2D\u6587 \U0001F600");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
  EXPECT_EQ(Utf16LeBytesToUtf8(Utf8ToUtf16LeBytes(text)), text);
  EXPECT_EQ(Utf8ToUtf16LeBytes("ab"), std::string("a\0b\0", 4));
}

TEST(TextTest, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xE4\xB8", u"a\uFFFD"},    // cut sequence at the end
      {"\xE4\xB8z", u"\uFFFDz"},    // cut sequence, then a letter
      {"\xC0\xAF", u"\uFFFD"},      // overlong
      {"\xED\xA0\x80", u"\uFFFD"},  // encoded surrogate
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.wide) << c.utf8;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16LeBytesToUtf8(std::string("a\0b", 3)), "a");  // odd byte dropped
}

TEST(TextTest, AsciiLowerTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLower("Launcher.X86_64 \xC3\x84"), "launcher.x86_64 \xC3\x84");
  EXPECT_TRUE(EqualsAsciiNoCase("Data\\S10.EPK", "data\\s10.epk"));
  EXPECT_FALSE(EqualsAsciiNoCase(".epk", ".epk\\"));
  EXPECT_FALSE(EqualsAsciiNoCase("\xC3\x84", "\xC3\xA4"));  // only ASCII letters fold
}

}  // namespace
}  // namespace core
