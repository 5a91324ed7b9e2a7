// A fresh temporary folder for one test, removed with everything in it when
// the object goes away (unless LAUNCHER_KEEP_TEMP is set).
#pragma once

#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/name
  std::string Sub(const std::string& name) const;
  // Writes a file below the folder (creating its folders); returns its path.
  std::string WriteFile(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

// The whole contents of a file, or "" when it can't be read.
std::string ReadFileOrEmpty(const std::string& path);
// build/bin of the build under test, and the source folder.
std::string BinDir();
std::string SourceDir();

}  // namespace testing_support
