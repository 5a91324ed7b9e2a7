// Fuzzes SafeFormat with hostile formats and a few arguments of each kind:
// the first bytes pick the arguments, the rest is the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t pick = data[0];
  size_t max_bytes = 1 + data[1] * 8;
  std::string_view format(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string text(format.substr(0, format.size() / 3));
  const int sign = (pick & 1) ? -1 : 1;
  core::FormatArg all[] = {
      core::FormatArg(text),
      core::FormatArg(sign * static_cast<int>(pick) * 1234567),
      core::FormatArg(static_cast<unsigned long long>(pick) << 56),
      core::FormatArg((pick & 2) ? 1e308 * sign : 3.25 / (pick + 1)),
      core::FormatArg("\xE4\xB8\xAD"),
      core::FormatArg(static_cast<long long>(INT64_MIN + pick)),
  };
  std::string out;
  switch (pick % 4) {
    case 0:
      out = core::SafeFormat(format, {}, max_bytes);
      break;
    case 1:
      out = core::SafeFormat(format, {all[0]}, max_bytes);
      break;
    case 2:
      out = core::SafeFormat(format, {all[1], all[3], all[0]}, max_bytes);
      break;
    default:
      out = core::SafeFormat(format, {all[0], all[1], all[2], all[3], all[4], all[5]}, max_bytes);
      break;
  }
  if (out.size() > max_bytes) std::abort();
  return 0;
}
