// Case-blind keys of file names: the comparison of Windows' file systems,
// one UTF-16 code unit at a time, without normalisation.
#include "core/name_case.h"

#include <gtest/gtest.h>

namespace {

TEST(NameCaseTest, NamesMatchExactlyWhenWindowsTakesThemForTheSame) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Data\\S10.EPK", "data\\s10.epk", true},
      {"game.sh", "GAME.SH", true},
      {"[x]_y-1.txt", "[X]_Y-1.TXT", true},
      {"a.txt", "a.txt ", false},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // été, ÉTÉ
      {"\xC3\xBF", "\xC5\xB8", true},                    // ÿ, Ÿ (outside Latin-1)
      {"\xCF\x83", "\xCE\xA3", true},                    // σ, Σ
      {"\xCF\x82", "\xCE\xA3", false},                   // final ς: not the capital's letter
      {"\xC4\xB1", "I", false},                          // dotless ı
      {"\xC7\x85", "\xC7\x84", false},                   // title-case ǅ, Ǆ
      {"\xC7\x86", "\xC7\x84", true},                    // ǆ, Ǆ
      {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0", "\xD0\x98\xD0\x93\xD0\xA0\xD0\x90", true},  // игра
      {"\xE1\xBE\x80", "\xE1\xBE\x88", true},           // ᾀ, ᾈ: simple mapping, not ἈΙ
      {"stra\303\237e", "STRASSE", false},              // ß has no one-letter capital
      {"\xC3\x9F", "\xE1\xBA\x9E", false},              // ß, ẞ
      {"\xCF\x89", "\xE2\x84\xA6", false},              // ω, the ohm sign: no normalisation
      {"\xC3\xA9", "e\xCC\x81", false},                 // é composed and decomposed
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // outside the BMP: as is
      {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},           // fullwidth a, A
      {"a\xFF.txt", "A\xFF.TXT", true},                 // not UTF-8: bytes kept
      {"\xFF", "\xFE", false},
      {"\303a", "\303A", true},  // a cut sequence stays, the letter after it folds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::NameCaseKey(c.a) == core::NameCaseKey(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(NameCaseTest, UpperCasingMapsEveryCodeUnitToOne) {
  EXPECT_EQ(core::UpperNameUnit(u'a'), u'A');
  EXPECT_EQ(core::UpperNameUnit(u'Z'), u'Z');
  EXPECT_EQ(core::UpperNameUnit(u'\u0101'), u'\u0100');  // a run of every second unit
  EXPECT_EQ(core::UpperNameUnit(u'\u0100'), u'\u0100');
  EXPECT_EQ(core::UpperNameUnit(u'\u00B5'), u'\u00B5');  // micro sign: capital mu is mu's
  EXPECT_EQ(core::UpperNameUnit(u'\u03BC'), u'\u039C');
  EXPECT_EQ(core::UpperNameUnit(char16_t{0xD801}), char16_t{0xD801});  // surrogates stay
  EXPECT_EQ(core::UpperNameUnit(u'\uFFFF'), u'\uFFFF');
  // Upper-casing twice changes nothing more.
  for (char32_t c = 0; c < 0x10000; ++c) {
    char16_t once = core::UpperNameUnit(static_cast<char16_t>(c));
    ASSERT_EQ(core::UpperNameUnit(once), once) << std::hex << static_cast<uint32_t>(c);
  }
}

}  // namespace
