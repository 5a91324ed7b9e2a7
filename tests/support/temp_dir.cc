// Temporary folders and small file helpers for tests.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

// A new folder of a random name, private to its owner (as mkdtemp makes
// one), with the standard library only so that it serves every system.
TempDir::TempDir() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code ec;
  std::string base = fs::temp_directory_path(ec).generic_string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::random_device random;
  for (int attempt = 0; attempt < 100 && !base.empty(); ++attempt) {
    std::string name = base + "/launcher-test-";
    for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
    if (fs::create_directory(name, ec)) {
      fs::permissions(name, fs::perms::owner_all, fs::perm_options::replace, ec);
      path_ = name;
      return;
    }
  }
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
