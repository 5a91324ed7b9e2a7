// Inputs shared by the digest benchmarks: pseudo-random bytes in memory and
// a temporary file made of them, written once per program and removed at
// exit, so every digest in one run reads the same bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

// `bytes` pseudo-random bytes from `seed`.
inline std::vector<uint8_t> RandomBytes(size_t bytes, uint64_t seed) {
  std::vector<uint8_t> data(bytes);
  std::mt19937_64 generator(seed);
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    uint64_t v = generator();
    std::memcpy(&data[i], &v, 8);
  }
  return data;
}

// A file of `file_bytes` in the temporary folder, `data` repeated (in the
// page cache once written); removed when the object goes.
class TempDataFile {
 public:
  TempDataFile(const std::string& name, const std::vector<uint8_t>& data, size_t file_bytes)
      : path_((std::filesystem::temp_directory_path() / name).string()) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (size_t written = 0; written < file_bytes; written += data.size()) {
      out.write(reinterpret_cast<const char*>(data.data()),
                static_cast<std::streamsize>(data.size()));
    }
  }
  ~TempDataFile() { std::filesystem::remove(path_); }
  TempDataFile(const TempDataFile&) = delete;
  TempDataFile& operator=(const TempDataFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench
