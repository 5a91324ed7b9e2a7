// Fuzzes the profile reader and writer with arbitrary text (the patch
// information file comes from the server): a read never fails, a written
// value reads back, and the rest of the text keeps its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/profile.h"

namespace {

// True when `written` is `text` with `piece` put in at one place, possibly
// over bytes of one line: written == text[0, i) + piece + text[i + r, n),
// where the r removed bytes hold no line break (r is 0 unless `may_replace`).
bool SplicedIn(const std::string& text, const std::string& written, const std::string& piece,
               bool may_replace) {
  size_t n = text.size();
  if (written.size() < piece.size() || n + piece.size() < written.size()) return false;
  size_t r = n + piece.size() - written.size();
  if (r > 0 && !may_replace) return false;
  size_t common = std::min(n, written.size());
  size_t prefix = 0;
  while (prefix < common && text[prefix] == written[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < common && text[n - 1 - suffix] == written[written.size() - 1 - suffix]) {
    ++suffix;
  }
  // text[0, i) == written[0, i) needs i <= prefix; the tails match when they
  // are no longer than the common suffix.
  size_t first = n - r > suffix ? n - r - suffix : 0;
  for (size_t i = first; i <= std::min(prefix, n - r); ++i) {
    if (written.compare(i, piece.size(), piece) == 0 && text.find('\n', i) >= i + r) {
      return true;
    }
  }
  return false;
}

// The writer changes one place only: the value of an existing line, or a
// new entry (after a line break ending the last line, or with a new section).
bool ChangedInOnePlace(const std::string& text, const std::string& written) {
  if (SplicedIn(text, written, "1.2.3", true)) return true;
  for (std::string eol : {"\n", "\r\n"}) {
    std::string entry = "LocalGame=1.2.3" + eol;
    std::string section = "[version]" + eol;
    for (const std::string& piece : {entry, eol + entry, section + entry, eol + section + entry}) {
      if (SplicedIn(text, written, piece, false)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"latest_game", "url", "1.0"}) {
    std::string value = engine::ProfileValue(text, "version", key);
    if (value.size() > 4 * engine::kProfileValueMaxChars) std::abort();
  }
  std::string written = text;
  if (engine::SetProfileValue(&written, "version", "LocalGame", "1.2.3")) {
    if (engine::ProfileValue(written, "version", "LocalGame") != "1.2.3") std::abort();
    // A rewritten value may be any length, so the text may shrink by any
    // amount; what must hold is that nothing outside that value changed.
    if (!ChangedInOnePlace(text, written)) std::abort();
  }
  return 0;
}
