// The rules a signed patch information file must meet beyond its signature:
// an expiry date not passed (so nobody can serve an old file for ever), and
// a SHA-256 digest for every patch it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The key of section "version" of the patch information file that carries
// its expiry (UTC, ISO 8601: 2026-12-31T18:00:00Z, or a day, 2026-12-31,
// meaning its start).
inline constexpr char kPatchInfoExpiresKey[] = "expires";
// How far the computer's clock may be off either way without a refusal.
inline constexpr int64_t kClockSkewSeconds = 3600;

// Reads an expiry text (the two forms above, blanks around it dropped) into
// seconds since 1970-01-01 UTC. False for anything else.
bool ParseUtcTime(std::string_view text, int64_t* seconds);

// The date and time of `seconds` as "2026-12-31 18:00 UTC".
std::string FormatUtcTime(int64_t seconds);

enum class Freshness {
  kFresh,       // an expiry not passed (within the skew), or none at all
  kExpired,     // passed by more than the skew, or not a time
  kClockWrong,  // the clock says a time before the launcher was built
};

// The expiry rule for `expires_text` at `now_seconds`, for a launcher built
// at `build_seconds` (both UTC). An empty text is kFresh: the operator
// chose no expiry.
Freshness CheckExpiry(std::string_view expires_text, int64_t now_seconds, int64_t build_seconds);

// Seconds since 1970 (UTC) now, and at the start of the day this launcher
// was compiled.
int64_t WallClockSeconds();
int64_t BuildDaySeconds();

// True when every entry of section [patch] of the patch information text
// names its patch by a SHA-256 digest (64 hexadecimal digits in brackets);
// otherwise false with `*entry` set to the first entry that doesn't.
bool PatchDigestsAreSha256(std::string_view text, std::string* entry);

}  // namespace engine
