// Temporary folders and small file helpers for tests.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string base = fs::temp_directory_path() / "launcher-test-XXXXXX";
  char* made = mkdtemp(base.data());
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  if (path_.empty() || std::getenv("LAUNCHER_KEEP_TEMP")) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Sub(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::WriteFile(const std::string& name, const std::string& contents) const {
  std::string full = Sub(name);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return full;
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string BinDir() {
  const char* env = std::getenv("LAUNCHER_BIN_DIR");
  return env && *env ? env : LAUNCHER_TEST_BIN_DIR;
}

std::string SourceDir() {
  const char* env = std::getenv("LAUNCHER_SOURCE_DIR");
  return env && *env ? env : LAUNCHER_TEST_SOURCE_DIR;
}

}  // namespace testing_support
