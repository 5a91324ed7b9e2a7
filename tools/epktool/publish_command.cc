// epktool publish and verify-install: the manifest of a version and its
// content store, and the check of an installation against a manifest.
#include <cstdio>
#include <set>
#include <thread>

#include "core/file_helpers.h"
#include "pack/install_check.h"
#include "pack/manifest.h"
#include "pack/manifest_scan.h"
#include "platform/file.h"
#include "tools/epktool/commands.h"

namespace epktool {
namespace {

// Writes blobs into DIR/store/xx/<sha256>, once each, and counts what it
// added.
class StoreSink : public pack::BlobSink {
 public:
  explicit StoreSink(const std::string& out) : store_(platform::JoinPath(out, "store")) {}

  bool AddBytes(const std::string& sha256, const uint8_t* data, size_t size) override {
    std::string path;
    if (!Prepare(sha256, &path)) return false;
    if (path.empty()) return true;
    return Added(platform::ReplaceFileAtomically(path, data, size, 0644), size);
  }

  bool AddFile(const std::string& sha256, const std::string& native_path) override {
    std::string path;
    if (!Prepare(sha256, &path)) return false;
    if (path.empty()) return true;
    std::string bytes;
    if (!core::ReadFileBytes(native_path, &bytes)) return false;
    return Added(platform::ReplaceFileAtomically(path, bytes.data(), bytes.size(), 0644),
                 bytes.size());
  }

  uint64_t added_blobs() const { return added_blobs_; }
  uint64_t added_bytes() const { return added_bytes_; }
  uint64_t present_blobs() const { return present_blobs_; }

 private:
  // Sets `*path` to the blob's file, or "" when it is there already.
  bool Prepare(const std::string& sha256, std::string* path) {
    if (!seen_.insert(sha256).second) {
      path->clear();
      return true;
    }
    std::string folder = platform::JoinPath(store_, sha256.substr(0, 2));
    *path = platform::JoinPath(folder, sha256);
    if (platform::IsRegularFile(*path)) {
      ++present_blobs_;
      path->clear();
      return true;
    }
    platform::MakeDirectory(store_);
    return platform::MakeDirectory(folder) || platform::IsDirectory(folder);
  }

  bool Added(bool ok, uint64_t size) {
    if (!ok) return false;
    ++added_blobs_;
    added_bytes_ += size;
    return true;
  }

  std::string store_;
  std::set<std::string> seen_;
  uint64_t added_blobs_ = 0;
  uint64_t added_bytes_ = 0;
  uint64_t present_blobs_ = 0;
};

bool IsSafeVersion(const std::string& version) {
  if (version.empty() || version.size() > 64) return false;
  for (char c : version) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsArchiveName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".epk";
}

// Describes every file of `tree` into `manifest`, its blobs into `sink`.
bool DescribeTree(const std::string& tree, pack::Manifest* manifest, StoreSink* sink) {
  std::vector<TreeEntry> entries;
  std::string error;
  if (!ListTree(tree, &entries, &error)) {
    Complain(error);
    return false;
  }
  for (const TreeEntry& entry : entries) {
    if (entry.directory) continue;
    std::string path = entry.path;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    std::string native = platform::JoinPath(tree, platform::ToNativePath(entry.path));
    bool ok;
    if (IsArchiveName(path)) {
      manifest->archives.emplace_back();
      ok = pack::DescribeArchive(native, path, &manifest->archives.back(), sink, &error);
    } else {
      manifest->files.emplace_back();
      ok = pack::DescribeLooseFile(native, path, &manifest->files.back(), sink, &error);
    }
    if (!ok) {
      Complain(error);
      return false;
    }
  }
  return true;
}

}  // namespace

int PublishCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: epktool publish TREE --version V --out DIR\n"
      "  writes DIR/manifest-V.ini, the manifest of the game tree TREE of version V\n"
      "  (every loose file and every item of every .epk archive, with SHA-256\n"
      "  digests), and adds the blobs it names to the content store DIR/store/\n";
  if (WantsHelp(args)) return Usage(usage, true);
  std::string tree, version, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--version" && i + 1 < args.size()) {
      version = args[++i];
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (tree.empty() && args[i].rfind("-", 0) != 0) {
      tree = args[i];
    } else {
      return Usage(usage, false);
    }
  }
  if (tree.empty() || out.empty() || version.empty()) return Usage(usage, false);
  if (!IsSafeVersion(version)) {
    Complain("a version is letters, digits, '.', '-' and '_' only: " + version);
    return kUsage;
  }
  platform::MakeDirectory(out);
  pack::Manifest manifest;
  manifest.version = version;
  StoreSink sink(out);
  if (!DescribeTree(tree, &manifest, &sink)) return kFailed;
  std::string text, error;
  if (!pack::WriteManifestText(manifest, &text, &error)) {
    Complain(error);
    return kFailed;
  }
  std::string name = "manifest-" + version + ".ini";
  if (!platform::ReplaceFileAtomically(platform::JoinPath(out, name), text.data(), text.size(),
                                       0644)) {
    Complain("can't write " + platform::JoinPath(out, name));
    return kFailed;
  }
  size_t items = 0;
  for (const auto& archive : manifest.archives) items += archive.items.size();
  std::printf("%s: %zu files, %zu archives, %zu archive items\n", name.c_str(),
              manifest.files.size(), manifest.archives.size(), items);
  std::printf("store: %llu new blobs (%llu bytes), %llu already there\n",
              static_cast<unsigned long long>(sink.added_blobs()),
              static_cast<unsigned long long>(sink.added_bytes()),
              static_cast<unsigned long long>(sink.present_blobs()));
  return kOk;
}

int VerifyInstallCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: epktool verify-install INSTALL MANIFEST\n"
      "  checks the installation folder INSTALL against MANIFEST: one line per\n"
      "  difference (missing, damaged, not-a-file, unreadable-archive,\n"
      "  missing-item, damaged-item, extra-item), tab-separated with the path and\n"
      "  the item; exits 1 when there is any. Files the manifest doesn't name are\n"
      "  not looked at.\n";
  if (WantsHelp(args)) return Usage(usage, true);
  if (args.size() != 2) return Usage(usage, false);
  std::string text, error;
  pack::Manifest manifest;
  if (!core::ReadFileBytes(args[1], &text)) {
    Complain("can't read " + args[1]);
    return kFailed;
  }
  if (!pack::ParseManifestText(text, &manifest, &error)) {
    Complain(args[1] + ": " + error);
    return kFailed;
  }
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<pack::Finding> findings = pack::CheckInstallation(args[0], manifest, threads);
  for (const pack::Finding& f : findings) {
    std::printf("%s\t%s%s%s\n", pack::DamageWord(f.kind), f.path.c_str(),
                f.item.empty() ? "" : "\t", f.item.c_str());
  }
  std::printf("%zu difference%s from version %s\n", findings.size(),
              findings.size() == 1 ? "" : "s", manifest.version.c_str());
  return findings.empty() ? kOk : kFailed;
}

}  // namespace epktool
