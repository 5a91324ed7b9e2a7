// Plain files and folders written by a patch.
#include "pack/apply_disk.h"

#include "core/file_helpers.h"
#include "pack/epk_report.h"
#include "platform/error.h"

namespace pack {

void CreateDirectories(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == platform::kPathSeparator) platform::MakeDirectory(path.substr(0, i));
  }
  platform::MakeDirectory(path);
}

platform::File CreateDiskFile(const std::string& path) {
  int mode = platform::FileMode(path);
  if (mode >= 0 || platform::IsDirectory(path)) {
    if (mode >= 0 && !(mode & 0200)) platform::SetFileMode(path, mode | 0200);
    if (platform::IsDirectory(path)) {
      ReportKey("DeleteFileFailed", {path});
      return platform::File();
    }
    if (!platform::RemoveFile(path)) {
      ReportKey("DeleteFileFailed", {path}, platform::LastError());
      return platform::File();
    }
  }
  size_t slash = path.rfind(platform::kPathSeparator);
  if (slash != std::string::npos && slash > 0) CreateDirectories(path.substr(0, slash));
  return platform::OpenFile(path, platform::Access::kReadWrite, platform::Disposition::kCreateNew);
}

}  // namespace pack
