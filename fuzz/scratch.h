// Shared by the fuzz targets that need files: one scratch folder per fuzzing
// process, on a memory file system when there is one (flushes then cost
// nothing, so the runs time the code instead of the disk), removed when the
// process ends normally (libFuzzer ends with exit() after -runs or
// -max_total_time; a crash leaves it for the reproducer).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/process.h"

namespace fuzz_support {

inline std::filesystem::path& ScratchPath() {
  static std::filesystem::path path;
  return path;
}

inline void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchPath(), ignored);
}

// The folder "<base>/<name>-<pid>", made on the first call; the same path
// on every later call. Aborts when it can't be made.
inline const std::filesystem::path& ScratchDir(const std::string& name) {
  std::filesystem::path& path = ScratchPath();
  if (!path.empty()) return path;
  std::error_code error;
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  path = base / (name + "-" + std::to_string(platform::ProcessId()));
  std::filesystem::create_directories(path, error);
  if (error) std::abort();
  std::atexit(RemoveScratch);
  return path;
}

}  // namespace fuzz_support
