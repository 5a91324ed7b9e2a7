// The expiry and digest rules of signed patch information, without files.
#include "engine/patch_info_rules.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(PatchInfoRulesTest, UtcTimesInTheirTwoFormsOnly) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
  } cases[] = {
      {"1970-01-01", true, 0},
      {"2026-12-31T18:30:05Z", true, 1798741805},
      {" 2024-02-29 ", true, 1709164800},  // a leap day
      {"2023-02-29", false, 0},
      {"2026-13-01", false, 0},
      {"2026-12-31T24:00:00Z", false, 0},
      {"2026-12-31T18:30:05", false, 0},        // no zone: local time is no time
      {"2026-12-31T18:30:05+01:00", false, 0},  // only UTC
      {"2026-12-31 18:30:05Z", false, 0},
      {"1969-12-31", false, 0},
      {"26-12-31", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    int64_t seconds = -7;
    EXPECT_EQ(ParseUtcTime(c.text, &seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.ok ? c.seconds : -7) << c.text;
  }
  EXPECT_EQ(FormatUtcTime(1798741805), "2026-12-31 18:30 UTC");
  EXPECT_EQ(FormatUtcTime(1709164800), "2024-02-29 00:00 UTC");
}

TEST(PatchInfoRulesTest, ExpiryWithTheClockSkew) {
  const int64_t expires = 1798741805;  // 2026-12-31T18:30:05Z
  const int64_t build = expires - 90 * 86400;
  struct Case {
    const char* name;
    std::string text;
    int64_t now;
    Freshness freshness;
  } cases[] = {
      {"well before", "2026-12-31T18:30:05Z", expires - 86400, Freshness::kFresh},
      {"about to expire", "2026-12-31T18:30:05Z", expires - 1, Freshness::kFresh},
      {"within the hour after", "2026-12-31T18:30:05Z", expires + kClockSkewSeconds,
       Freshness::kFresh},
      {"past the hour after", "2026-12-31T18:30:05Z", expires + kClockSkewSeconds + 1,
       Freshness::kExpired},
      {"no expiry", "", expires * 2, Freshness::kFresh},
      {"not a time", "soon", expires - 86400, Freshness::kExpired},
      {"clock before the build", "2026-12-31T18:30:05Z", build - kClockSkewSeconds - 1,
       Freshness::kClockWrong},
      {"clock just before the build, within the skew", "2026-12-31T18:30:05Z", build - 60,
       Freshness::kFresh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckExpiry(c.text, c.now, build), c.freshness) << c.name;
  }
}

TEST(PatchInfoRulesTest, EveryPatchEntryNeedsASha256) {
  const std::string sha(64, 'C');
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* entry;
  } cases[] = {
      {"sha256 entries", "[version]\nserial=1\n[patch]\n1.0=1.1[" + sha + "]\n1.1 = 1.2 [ " + sha +
                             " ]\n", true, ""},
      {"no patch section", "[version]\nlatest_game=1.0\n", true, ""},
      {"an md5 entry", "[PATCH]\r\n1.0=1.1[" + sha + "]\r\n1.1=1.2[" + std::string(32, 'a') +
                           "]\r\n", false, "1.1=1.2[aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa]"},
      {"an empty digest", "[patch]\n1.0=1.1[]\n", false, "1.0=1.1[]"},
      {"no brackets", "[patch]\n1.0=1.1\n", false, "1.0=1.1"},
      {"not hexadecimal", "[patch]\n1.0=1.1[" + std::string(64, 'g') + "]\n", false, ""},
      {"brackets elsewhere don't count", "[version]\nx=[]\n[patch]\n; note [md5]\n", true, ""},
  };
  for (const Case& c : cases) {
    std::string entry;
    EXPECT_EQ(PatchDigestsAreSha256(c.text, &entry), c.ok) << c.name;
    if (!c.ok && *c.entry) {
      EXPECT_EQ(entry, c.entry) << c.name;
    }
  }
}

TEST(PatchInfoRulesTest, TheBuildDayIsAPlausibleDate) {
  int64_t build = BuildDaySeconds();
  EXPECT_EQ(build % 86400, 0);
  EXPECT_GT(build, 1704067200);  // 2024-01-01
  EXPECT_LE(build, WallClockSeconds());
}

}  // namespace
}  // namespace engine
