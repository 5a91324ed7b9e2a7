// Plain files and folders written by a patch.
#include "pack/apply_disk.h"

#include "pack/epk_report.h"
#include "platform/error.h"

namespace pack {

void CreateDirectories(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == platform::kPathSeparator) platform::MakeDirectory(path.substr(0, i));
  }
  platform::MakeDirectory(path);
}

platform::File CreateDiskFile(const std::string& path, std::string* temp_path) {
  if (platform::IsDirectory(path)) {
    ReportKey("DeleteFileFailed", {path});
    return platform::File();
  }
  if (path.find(platform::kPathSeparator, 1) != std::string::npos) {
    CreateDirectories(DiskFolderOf(path));
  }
  return platform::CreateReplacement(path, temp_path);
}

bool LooksExecutable(std::string_view contents) {
  return contents.substr(0, 4) == "\177ELF" || contents.substr(0, 2) == "#!";
}

bool CommitDiskFile(platform::File file, const std::string& temp_path, const std::string& path,
                    std::string_view contents) {
  // Only the permission bits carry over: set-user and set-group bits are
  // never given to contents that a patch brought.
  int mode = platform::FileMode(path);
  if (mode >= 0) {
    mode &= 0777;
  } else if (LooksExecutable(contents)) {
    mode = platform::FileMode(temp_path);
    if (mode >= 0) mode = (mode & 0777) | ((mode & 0444) >> 2);
  }
  return platform::CommitReplacement(std::move(file), temp_path, path, mode, false);
}

std::string DiskFolderOf(const std::string& path) {
  size_t slash = path.rfind(platform::kPathSeparator);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace pack
