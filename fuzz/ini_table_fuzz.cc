// Fuzzes the INI scan with arbitrary bytes (the text table and the embedded
// configuration block are outside input) and checks the table's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/ini_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  core::IniTable table;
  if (!table.LoadText(data, size)) std::abort();
  // A stored name hashes to its own key (unless it held a lone surrogate,
  // which the UTF-8 copy shows as U+FFFD), and no stored text holds a U+0000.
  auto lossy = [](const std::string& name) { return name.find("\xEF\xBF\xBD") != name.npos; };
  for (const auto& [hash, name] : table.key_names()) {
    if ((!lossy(name) && core::NameHash(name) != hash) || name.find('\0') != name.npos) {
      std::abort();
    }
    const std::string* value = table.Find(0, hash);
    if (value && value->find('\0') != std::string::npos) std::abort();
  }
  for (const auto& [hash, name] : table.section_names()) {
    if (!lossy(name) && core::NameHash(name) != hash) std::abort();
  }
  return 0;
}
