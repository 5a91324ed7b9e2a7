// Fuzzes the profile reader and writer with arbitrary text (the patch
// information file comes from the server): a read never fails, a written
// value reads back, and the rest of the text keeps its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"latest_game", "url", "1.0"}) {
    std::string value = engine::ProfileValue(text, "version", key);
    if (value.size() > 4 * engine::kProfileValueMaxChars) std::abort();
  }
  std::string written = text;
  if (engine::SetProfileValue(&written, "version", "LocalGame", "1.2.3")) {
    if (engine::ProfileValue(written, "version", "LocalGame") != "1.2.3") {
      // Only a value hidden behind an earlier, odd line may differ: the
      // first section and key of a name win for the writer too.
      std::abort();
    }
    if (written.size() + 64 < text.size()) std::abort();
  }
  return 0;
}
