// Fuzzes what the update server's patch information file puts into the
// engine's addresses and records: the patch list entry, the patch address
// built from the mirror list, the version order, the signatures' mirror
// list, the speed limit text, and the UTF-16LE rewrite of version.ini.
// Checked: an entry's parts come trimmed from around the brackets; every
// mirror gives exactly one item of the patch address list, whatever the
// names hold; the version order is a strict order; a signature is always
// asked of its file's own host and port, at another path; a rewrite
// changes one line only and reads back. Input: fields separated by line
// feeds (url, prefix, from, to, suffix, entry), the rest as UTF-16LE bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini_table.h"
#include "core/text.h"
#include "engine/network_options.h"
#include "engine/patch_info_trust.h"
#include "engine/profile.h"
#include "engine/version_check.h"
#include "fuzz/fields.h"
#include "net/url.h"

namespace {

void CheckEntry(const std::string& value) {
  std::string target, digest;
  if (!engine::ParsePatchEntry(value, &target, &digest)) return;
  if (target.find('[') != std::string::npos || digest.find(']') != std::string::npos) {
    __builtin_trap();
  }
  for (const std::string* part : {&target, &digest}) {
    if (!part->empty() && (part->front() == ' ' || part->back() == ' ')) __builtin_trap();
  }
  if (core::AsciiLower(digest) != digest) __builtin_trap();
}

void CheckPatchUrl(const std::vector<std::string>& f) {
  std::string list = engine::BuildPatchUrl(f[0], f[1], f[2], f[3], f[4]);
  std::vector<std::string> mirrors = core::SplitList(f[0], ',');
  if (mirrors.empty()) mirrors.emplace_back();
  std::vector<std::string> items = core::SplitList(list, ',');
  std::string name = f[1] + "(" + f[2] + "-" + f[3] + ")." + f[4];
  std::string escaped;
  for (char c : name) escaped += c == '"' ? std::string("%22") : std::string(1, c);
  // A name cut by a U+0000 can't be told apart; every other one gives
  // one item per mirror, each that mirror's address of the patch.
  if (name.find('\0') != std::string::npos) return;
  if (items.size() != mirrors.size()) __builtin_trap();
  for (size_t i = 0; i < items.size(); ++i) {
    std::string mirror;
    for (char c : mirrors[i]) mirror += c == '"' ? std::string("%22") : std::string(1, c);
    if (items[i] != mirror + escaped) __builtin_trap();
  }
}

void CheckOrder(const std::string& a, const std::string& b) {
  bool ab = engine::GameVersionBefore(a, b);
  bool ba = engine::GameVersionBefore(b, a);
  if (engine::GameVersionBefore(a, a) || (ab && ba)) __builtin_trap();
  if (!ab && !ba && core::Utf8ToUtf16(a) != core::Utf8ToUtf16(b)) __builtin_trap();
}

// Each item's signature lies on the same scheme, host and port, at its own
// path ending in ".sig" (before any query).
void CheckSignatureList(const std::string& url_list) {
  std::vector<std::string> items;
  for (std::string item : core::SplitList(url_list, ',')) {
    // Blanks at both ends and line ends at the end don't count.
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t\r\n");
    if (first != std::string::npos && last != std::string::npos && last >= first) {
      items.push_back(item);
    }
  }
  std::vector<std::string> sigs = core::SplitList(engine::SignatureUrlList(url_list), ',');
  if (sigs.size() != items.size()) __builtin_trap();
  for (size_t i = 0; i < items.size(); ++i) {
    net::UrlParts file, sig;
    if (!net::SplitUrl(items[i], &file)) continue;
    if (!net::SplitUrl(sigs[i], &sig)) {
      // Only the longest addresses may outgrow the limit by the 5 bytes.
      if (items[i].size() + 5 <= net::kMaxUrlBytes && file.object.size() + 15 <= net::kMaxUrlBytes)
        __builtin_trap();
      continue;
    }
    if (sig.host != file.host || sig.port != file.port || sig.secure != file.secure)
      __builtin_trap();
    std::string path = sig.object.substr(0, sig.object.find('?'));
    if (sig.object == file.object || path.size() < 4 || path.compare(path.size() - 4, 4, ".sig")) {
      __builtin_trap();
    }
  }
}

void CheckKBps(const std::string& text) {
  uint64_t kbps = 0;
  if (!engine::ParseKBps(text, &kbps)) return;
  if (kbps > 4194304) __builtin_trap();
  if (std::to_string(kbps).size() > net::TrimBlanks(text).size()) __builtin_trap();
}

// The rewrite of a UTF-16LE version.ini: the value reads back, and the
// bytes before and after the changed line stay as they were.
void CheckRewrite(std::string_view bytes) {
  std::string written(bytes);
  if (!engine::SetUtf16ProfileValue(&written, "version", "LocalGame", "1.2.3")) return;
  std::string text = core::Utf16LeBytesToUtf8(written.substr(0, written.size() & ~size_t{1}));
  if (engine::ProfileValue(text, "version", "LocalGame") != "1.2.3") __builtin_trap();
  if (bytes.size() % 2 && (written.size() % 2 == 0 || written.back() != bytes.back())) {
    __builtin_trap();
  }
  size_t prefix = 0;
  while (prefix < bytes.size() && prefix < written.size() && bytes[prefix] == written[prefix]) {
    ++prefix;
  }
  size_t suffix = 0;
  while (suffix < bytes.size() - prefix && suffix < written.size() - prefix &&
         bytes[bytes.size() - 1 - suffix] == written[written.size() - 1 - suffix]) {
    ++suffix;
  }
  // What was replaced is part of one line: no whole line feed unit in it.
  for (size_t i = prefix + (prefix & 1); i + 2 <= bytes.size() - suffix; i += 2) {
    if (bytes[i] == '\n' && bytes[i + 1] == 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view rest;
  std::vector<std::string> f = Fields(input, 6, &rest);
  CheckEntry(f[5]);
  CheckPatchUrl(f);
  CheckOrder(f[2], f[3]);
  CheckSignatureList(f[0]);
  CheckKBps(f[1]);
  engine::IsSafeVersion(f[3]);
  CheckRewrite(rest);
  return 0;
}
