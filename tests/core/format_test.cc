// SafeFormat: the placeholders it fills, and hostile formats that must stay
// literal text without touching a missing argument.
#include "core/format.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

TEST(FormatTest, FillsEveryKindOfPlaceholder) {
  const std::string path = "data/a.epk";
  EXPECT_EQ(SafeFormat("Downloading %s", {path}), "Downloading data/a.epk");
  EXPECT_EQ(SafeFormat("%.1f KB/s", {1536.0 / 1024}), "1.5 KB/s");
  EXPECT_EQ(SafeFormat("%s %u byte, %s", {"a", 4096u, "b"}), "a 4096 byte, b");
  EXPECT_EQ(SafeFormat("%s %I64dbytes, %s", {"x", -5ll, "y"}), "x -5bytes, y");
  EXPECT_EQ(SafeFormat("%d|%i|%ld|%lu|%lld|%llu|%I64u", {-1, 2, 3l, 4ul, -5ll, 6ull, 7u}),
            "-1|2|3|4|-5|6|7");
  EXPECT_EQ(SafeFormat("%x %08.3f %-4d| %5s|%-3s|", {255, 3.14159, 7, "ab", "c"}),
            "ff 0003.142 7   |    ab|c  |");
  EXPECT_EQ(SafeFormat("%.2s %e %g", {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 1.0, 0.5}),
            "\xE4\xB8\xAD\xE6\x96\x87 1.000000e+00 0.5");
  EXPECT_EQ(SafeFormat("100%% done", {}), "100% done");
  // A negative value shown unsigned wraps at 32 bits unless the placeholder is 64-bit.
  EXPECT_EQ(SafeFormat("%u %I64u", {-1, -1}), "4294967295 18446744073709551615");
  // A text argument is never read as a format.
  EXPECT_EQ(SafeFormat("%s", {"%s%n%d"}), "%s%n%d");
}

TEST(FormatTest, HostileFormatsStayLiteral) {
  struct Case {
    const char* format;
    std::string expected;
  } cases[] = {
      {"%s%s%s%n", "x%s%s%n"},  // more placeholders than arguments, and %n
      {"%99999d", "%99999d"},   // width beyond the limit
      {"%.99f", "%.99f"},       // precision beyond the limit
      {"%", "%"},               // a lone percent sign
      {"abc%", "abc%"},
      {"%-0", "%-0"},
      {"%I64", "%I64"},
      {"%*d", "%*d"},  // star widths are not supported
      {"%p %c %S %hd", "%p %c %S %hd"},
      {"%d", "%d"},  // wrong kind: a text for a number
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFormat(c.format, {"x"}), c.expected) << c.format;
  // A placeholder of the wrong kind consumes nothing: the next one gets it.
  EXPECT_EQ(SafeFormat("%d %s", {"x"}), "%d x");
  EXPECT_EQ(SafeFormat("%s %d", {}), "%s %d");
}

TEST(FormatTest, ResultIsCutAtACharacterBoundary) {
  std::string chinese;
  for (int i = 0; i < 10; ++i) chinese += "\xE4\xB8\xAD";
  EXPECT_EQ(SafeFormat("%s", {chinese}, 7), chinese.substr(0, 6));
  EXPECT_EQ(SafeFormat(chinese, {}, 9), chinese.substr(0, 9));
  std::string huge(3 << 20, 'a');
  EXPECT_EQ(SafeFormat(huge, {}).size(), size_t{1} << 20);
  EXPECT_EQ(SafeFormat("%64.20f", {1e308}, 1 << 20).size(), 330u);
}

}  // namespace
}  // namespace core
