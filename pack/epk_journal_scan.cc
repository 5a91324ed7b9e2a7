// The walk that finds journals left beside archives and recovers them.
#include "pack/epk_journal_scan.h"

#include "pack/epk_journal.h"
#include "pack/epk_path.h"
#include "pack/epk_report.h"
#include "platform/file.h"

namespace pack {
namespace {

constexpr int kMaxDepth = 16;
constexpr std::string_view kSuffix = "-journal";

void Walk(const std::string& dir, int depth, std::vector<std::string>* refused) {
  std::vector<std::string> names;
  if (depth > kMaxDepth || !platform::ListDirectory(dir.empty() ? "." : dir, &names)) return;
  for (const std::string& name : names) {
    std::string path = dir.empty() ? name : platform::JoinPath(dir, name);
    if (platform::IsDirectory(path)) {
      Walk(path, depth + 1, refused);
      continue;
    }
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    std::string archive = path.substr(0, path.size() - kSuffix.size());
    if (!HasEpkExtension(name.substr(0, name.size() - kSuffix.size())) ||
        !platform::IsRegularFile(archive)) {
      continue;
    }
    if (RecoverArchive(archive) == RecoverResult::kFailed) {
      ReportKey("OpenFileFailed", {archive});
      refused->push_back(archive);
    }
  }
}

}  // namespace

std::vector<std::string> RecoverJournaledArchives(const std::string& install_dir) {
  std::vector<std::string> refused;
  Walk(install_dir == "." ? "" : install_dir, 0, &refused);
  return refused;
}

}  // namespace pack
