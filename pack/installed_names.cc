// Case-blind look-up of installed names, one folder listing at a time, and
// the check of a whole patch against them.
#include "pack/installed_names.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "core/format.h"
#include "core/launcher_table.h"
#include "core/name_case.h"
#include "pack/epk_archive.h"
#include "pack/epk_path.h"
#include "platform/file.h"

namespace pack {

InstalledNames::InstalledNames(std::string install_dir)
    : root_(install_dir == "." ? std::string() : std::move(install_dir)) {
  while (root_.size() > 1 && root_.back() == platform::kPathSeparator) root_.pop_back();
}

const InstalledNames::Listing* InstalledNames::ListingOf(const std::string& folder) {
  auto found = listings_.find(folder);
  if (found != listings_.end()) return &found->second;
  std::vector<std::string> names;
  if (!platform::ListDirectory(folder.empty() ? std::string(".") : folder, &names)) return nullptr;
  Listing& listing = listings_[folder];
  for (std::string& name : names) listing[core::NameCaseKey(name)].push_back(std::move(name));
  return &listing;
}

InstalledNames::Match InstalledNames::Resolve(const std::string& relative) {
  Match match;
  std::string folder = root_;
  bool installed = true;  // every component so far exists
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find(platform::kPathSeparator, start);
    if (end == std::string::npos) end = relative.size();
    std::string name = relative.substr(start, end - start);
    const Listing* listing = installed ? ListingOf(folder) : nullptr;
    auto same = listing ? listing->find(core::NameCaseKey(name)) : Listing::const_iterator();
    if (!listing || same == listing->end()) {
      installed = false;
    } else if (same->second.size() > 1) {
      match.clash_first = platform::JoinPath(folder, same->second[0]);
      match.clash_second = platform::JoinPath(folder, same->second[1]);
      return match;
    } else {
      name = same->second.front();
    }
    folder = platform::JoinPath(folder, name);
    start = end + 1;
  }
  match.path = folder;
  return match;
}

void InstalledNames::Created(const std::string& path) {
  std::string prefix = platform::JoinPath(root_, "");
  if (path.compare(0, prefix.size(), prefix) != 0) return;
  size_t start = prefix.size();
  std::string folder = root_;
  while (start <= path.size()) {
    size_t end = path.find(platform::kPathSeparator, start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    auto listed = listings_.find(folder);
    if (listed != listings_.end()) {
      std::vector<std::string>& same = listed->second[core::NameCaseKey(name)];
      if (std::find(same.begin(), same.end(), name) == same.end()) same.push_back(name);
    }
    folder = platform::JoinPath(folder, name);
    start = end + 1;
  }
}

namespace {

// A path of 268 bytes can't hold more components than this; deeper trees
// exist only in damaged patches and are not walked.
constexpr int kMaxDepth = 200;

bool FindClashBelow(const EpkArchive& patch, uint32_t hash, int depth,
                    std::unordered_set<uint32_t>* seen, InstalledNames* names,
                    InstalledNames::Match* clash) {
  if (depth > kMaxDepth || !seen->insert(hash).second) return true;
  std::vector<uint32_t> dirs, files;
  patch.ListChildDirs(hash, &dirs);
  patch.ListChildFiles(hash, &files);
  for (uint32_t dir : dirs) {
    std::string path;
    if (!patch.FullPath(dir, &path) || !IsSafeItemPath(path)) continue;
    *clash = names->Resolve(platform::ToNativePath(path));
    if (clash->ambiguous()) return false;
    if (!HasEpkExtension(path) && !FindClashBelow(patch, dir, depth + 1, seen, names, clash)) {
      return false;
    }
  }
  for (uint32_t file : files) {
    std::string path;
    if (!patch.FullPath(file, &path) || !IsSafeItemPath(path)) continue;
    *clash = names->Resolve(platform::ToNativePath(path));
    if (clash->ambiguous()) return false;
  }
  return true;
}

}  // namespace

bool FindNameClash(const EpkArchive& patch, InstalledNames* names, InstalledNames::Match* clash) {
  std::unordered_set<uint32_t> seen;
  return FindClashBelow(patch, 0, 0, &seen, names, clash);
}

std::string NameClashText(const InstalledNames::Match& clash) {
  std::string text = core::GetText("NameCaseClash");
  if (text.find("%s") == std::string::npos) {
    return text + "\n" + clash.clash_first + "\n" + clash.clash_second;
  }
  return core::SafeFormat(text, {clash.clash_first, clash.clash_second});
}

}  // namespace pack
