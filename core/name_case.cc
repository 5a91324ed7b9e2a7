// Case-blind keys of file names: the upper-casing table of UTF-16 code units
// and the key of a UTF-8 name.
#include "core/name_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/text.h"

namespace core {
namespace {

struct CaseRun {
  uint16_t first;
  uint16_t last;
  uint16_t stride;
  int32_t delta;
};

constexpr CaseRun kRuns[] = {
#include "core/name_case_table.inc"
};

}  // namespace

char16_t UpperNameUnit(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
  const CaseRun* run = std::upper_bound(std::begin(kRuns), std::end(kRuns), unit,
                                        [](char16_t u, const CaseRun& r) { return u < r.first; });
  if (run == std::begin(kRuns)) return unit;
  --run;
  if (unit > run->last || (unit - run->first) % run->stride != 0) return unit;
  return static_cast<char16_t>(unit + run->delta);
}

std::string NameCaseKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  size_t pos = 0;
  while (pos < name.size()) {
    size_t next = pos;
    char32_t c = DecodeUtf8(name, &next);
    std::string_view bytes = name.substr(pos, next - pos);
    pos = next;
    if (c == 0xFFFD && bytes != "\xEF\xBF\xBD") {
      key += bytes;  // not UTF-8: the bytes themselves
      continue;
    }
    if (c <= 0xFFFF) c = UpperNameUnit(static_cast<char16_t>(c));
    char out[4];
    key.append(out, EncodeUtf8(c, out));
  }
  return key;
}

}  // namespace core
