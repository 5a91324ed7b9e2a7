// The installation check: every file and archive is one job; jobs run on a
// few threads since hashing gigabytes from the page cache is CPU-bound.
#include "pack/install_check.h"

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "pack/manifest_scan.h"
#include "platform/file.h"

namespace pack {
namespace {

std::string NativePath(const std::string& root, const std::string& path) {
  // Manifest paths use "/"; the conversion takes the archive's separator.
  std::string backslashed = path;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  return platform::JoinPath(root, platform::ToNativePath(backslashed));
}

void CheckFile(const std::string& root, const ManifestFile& file, std::vector<Finding>* out) {
  std::string native = NativePath(root, file.path);
  if (!platform::IsRegularFile(native)) {
    Damage kind = platform::IsDirectory(native) ? Damage::kNotAFile : Damage::kMissingFile;
    out->push_back({kind, file.path, ""});
    return;
  }
  std::string sha;
  uint64_t size = 0;
  if (!FileSha256(native, &sha, &size) || size != file.size || sha != file.sha256) {
    out->push_back({Damage::kDamagedFile, file.path, ""});
  }
}

bool SameRecord(const ManifestItem& a, const ManifestItem& b) {
  return a.directory == b.directory && a.method == b.method && a.stored_length == b.stored_length &&
         a.unpacked_length == b.unpacked_length && a.word24 == b.word24 && a.word28 == b.word28 &&
         std::memcmp(a.digest, b.digest, sizeof a.digest) == 0 && a.sha256 == b.sha256;
}

void CheckArchive(const std::string& root, const ManifestArchive& wanted,
                  std::vector<Finding>* out) {
  std::string native = NativePath(root, wanted.path);
  if (!platform::IsRegularFile(native)) {
    Damage kind = platform::IsDirectory(native) ? Damage::kNotAFile : Damage::kMissingFile;
    out->push_back({kind, wanted.path, ""});
    return;
  }
  ManifestArchive found;
  std::string error;
  if (!DescribeArchive(native, wanted.path, &found, nullptr, &error)) {
    out->push_back({Damage::kUnreadableArchive, wanted.path, ""});
    return;
  }
  std::map<std::string, const ManifestItem*> have;
  for (const ManifestItem& item : found.items) have[item.path] = &item;
  for (const ManifestItem& item : wanted.items) {
    auto it = have.find(item.path);
    if (it == have.end()) {
      out->push_back({Damage::kMissingItem, wanted.path, item.path});
      continue;
    }
    if (!SameRecord(item, *it->second)) {
      out->push_back({Damage::kDamagedItem, wanted.path, item.path});
    }
    have.erase(it);
  }
  for (const auto& [path, item] : have) {
    out->push_back({Damage::kExtraItem, wanted.path, path});
  }
}

}  // namespace

const char* DamageWord(Damage kind) {
  switch (kind) {
    case Damage::kMissingFile:
      return "missing";
    case Damage::kDamagedFile:
      return "damaged";
    case Damage::kNotAFile:
      return "not-a-file";
    case Damage::kUnreadableArchive:
      return "unreadable-archive";
    case Damage::kMissingItem:
      return "missing-item";
    case Damage::kDamagedItem:
      return "damaged-item";
    case Damage::kExtraItem:
      return "extra-item";
  }
  return "?";
}

std::vector<Finding> CheckInstallation(const std::string& root, const Manifest& manifest,
                                       unsigned threads) {
  size_t jobs = manifest.files.size() + manifest.archives.size();
  std::vector<std::vector<Finding>> results(jobs);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t job = next++; job < jobs; job = next++) {
      if (job < manifest.files.size()) {
        CheckFile(root, manifest.files[job], &results[job]);
      } else {
        CheckArchive(root, manifest.archives[job - manifest.files.size()], &results[job]);
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < std::max(1u, threads) && i < jobs; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  std::vector<Finding> findings;
  for (auto& r : results) findings.insert(findings.end(), r.begin(), r.end());
  return findings;
}

}  // namespace pack
