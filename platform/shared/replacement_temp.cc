#include "platform/shared/replacement_temp.h"

#include <cstdlib>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"

namespace platform {

std::string PrepareReplacementTemp(const std::string& folder, const std::string& name) {
  std::string prefix = "." + name + ".tmp-";
  std::vector<std::string> names;
  if (ListDirectory(folder, &names)) {
    for (const std::string& entry : names) {
      if (entry.compare(0, prefix.size(), prefix) != 0) continue;
      char* end = nullptr;
      unsigned long pid = std::strtoul(entry.c_str() + prefix.size(), &end, 10);
      if (end == entry.c_str() + prefix.size() || *end != '\0' || pid == 0) continue;
      if (pid != ProcessId() && !ProcessExists(static_cast<uint32_t>(pid))) {
        RemoveFile(JoinPath(folder, entry));
      }
    }
  }
  return JoinPath(folder, prefix + std::to_string(ProcessId()));
}

}  // namespace platform
