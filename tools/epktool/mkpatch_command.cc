// epktool mkpatch: the patch from one installation tree to the next, in the
// layout that the launcher applies: new and changed plain files at their
// paths, and, below a directory named like each installed archive, the new
// and changed items of that archive exactly as the new archive stores them.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "core/file_helpers.h"
#include "pack/apply_disk.h"
#include "pack/codec.h"
#include "pack/epk_archive.h"
#include "pack/epk_builder.h"
#include "pack/epk_item_view.h"
#include "pack/epk_path.h"
#include "pack/md5.h"
#include "pack/sha256.h"
#include "platform/file.h"
#include "tools/epktool/commands.h"

namespace epktool {
namespace {

constexpr char kUsageText[] =
    "usage: epktool mkpatch OLD NEW OUTDIR --from V1 --to V2 [--prefix P] [--suffix S]\n"
    "                       [--method stored|lzo|lzma] [--sha256] [--force]\n"
    "  writes OUTDIR/P(V1-V2).S (P defaults to game, S to epk) holding the new\n"
    "  and changed files of NEW, and for each archive present in both trees\n"
    "  its new and changed items; prints the patch-list line V1=V2[md5], or\n"
    "  with --sha256 V1=V2[sha256] (64 digits; launchers before SHA-256 support\n"
    "  would fetch such a patch again and again).\n"
    "  Loose files are compressed with --method (default lzma). A patch can't\n"
    "  delete: what NEW lacks is reported and stays on the players' disks.\n"
    "  V1 and V2 must differ; an existing patch of that name is replaced only\n"
    "  with --force.\n";

struct Options {
  std::string old_root, new_root, out_dir, from, to;
  std::string prefix = "game", suffix = "epk";
  int method = pack::kMethodLzma;
  bool sha256 = false;
  bool force = false;
};

bool ParseOptions(const std::vector<std::string>& args, Options* o) {
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--from" && has_value) {
      o->from = args[++i];
    } else if (a == "--to" && has_value) {
      o->to = args[++i];
    } else if (a == "--prefix" && has_value) {
      o->prefix = args[++i];
    } else if (a == "--suffix" && has_value) {
      o->suffix = args[++i];
    } else if (a == "--method" && has_value) {
      o->method = MethodByName(args[++i]);
      if (o->method < 0) return false;
    } else if (a == "--sha256") {
      o->sha256 = true;
    } else if (a == "--force") {
      o->force = true;
    } else if (a.size() > 1 && a[0] == '-') {
      Complain("unknown option or missing value: " + a);
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 3 || o->from.empty() || o->to.empty()) return false;
  o->old_root = plain[0];
  o->new_root = plain[1];
  o->out_dir = plain[2];
  return true;
}

// Where the patch goes: OUTDIR/P(V1-V2).S.
std::string PatchPath(const Options& o) {
  return platform::JoinPath(o.out_dir, o.prefix + "(" + o.from + "-" + o.to + ")." + o.suffix);
}

// True when the two records and their stored bytes and names are the same.
bool SameItem(const pack::EpkArchive& a, int ia, const pack::EpkArchive& b, int ib) {
  const pack::ItemRecord& ra = a.record(ia);
  const pack::ItemRecord& rb = b.record(ib);
  if (ra.flags != rb.flags || ra.method != rb.method || ra.stored_length != rb.stored_length ||
      ra.unpacked_length != rb.unpacked_length || ra.name_length != rb.name_length ||
      ra.word24 != rb.word24 || ra.word28 != rb.word28 ||
      std::memcmp(ra.digest, rb.digest, sizeof(ra.digest)) != 0) {
    return false;
  }
  auto va = pack::OpenItem(a, ia, 0, true);
  auto vb = pack::OpenItem(b, ib, 0, true);
  return va && vb && va->available() == vb->available() &&
         std::memcmp(va->data(), vb->data(), va->available()) == 0;
}

// False when the folder `id` of the new archive replaces a file `old_id` of
// the old one and the patch walk would never make it: the walk makes
// folders only up to a name with a dot, unless a file lies directly in
// them. Every other change of kind applies (a file replaces a folder with
// everything below it; a folder replaces a file of its path).
bool TypeChangeApplies(const pack::EpkArchive& old_archive, int old_id,
                       const pack::EpkArchive& new_archive, int id) {
  const pack::ItemRecord& r = new_archive.record(id);
  if (!(r.flags & pack::kFlagDirectory) || old_id < 0 ||
      (old_archive.record(old_id).flags & pack::kFlagDirectory)) {
    return true;
  }
  std::string name;
  if (!new_archive.ReadItemName(r.path_hash, &name) || name.find('.') == std::string::npos) {
    return true;
  }
  std::vector<uint32_t> files;
  new_archive.ListChildFiles(r.path_hash, &files);
  return !files.empty();
}

class PatchMaker {
 public:
  explicit PatchMaker(const Options& o) : o_(o) {}
  bool Run(std::string* patch_path);

 private:
  bool AddLooseFile(const std::string& path);
  // False when either side isn't an archive (the caller ships the file).
  bool DiffArchive(const std::string& path, bool* ok);
  std::string OldPath(const std::string& p) const {
    return platform::JoinPath(o_.old_root, platform::ToNativePath(p));
  }
  std::string NewPath(const std::string& p) const {
    return platform::JoinPath(o_.new_root, platform::ToNativePath(p));
  }

  const Options& o_;
  pack::EpkBuilder builder_;
  std::string error_;
};

bool PatchMaker::AddLooseFile(const std::string& path) {
  std::string contents, old_contents;
  if (!core::ReadFileBytes(NewPath(path), &contents)) {
    Complain("can't read " + NewPath(path));
    return false;
  }
  if (core::ReadFileBytes(OldPath(path), &old_contents) && old_contents == contents) return true;
  if (!builder_.AddFile(path, contents, o_.method, &error_)) {
    Complain(error_);
    return false;
  }
  return true;
}

bool PatchMaker::DiffArchive(const std::string& path, bool* ok) {
  pack::EpkArchive old_archive, new_archive;
  if (!platform::IsRegularFile(OldPath(path)) ||
      !old_archive.OpenArchive(OldPath(path), pack::OpenMode::kRead) ||
      !new_archive.OpenArchive(NewPath(path), pack::OpenMode::kRead)) {
    return false;
  }
  *ok = true;
  for (int id = 0; id < new_archive.record_ids() && *ok; ++id) {
    const pack::ItemRecord& r = new_archive.record(id);
    if (!pack::IsLive(r) || new_archive.FindItem(r.path_hash) != id) continue;
    std::string inner;
    if (!new_archive.FullPath(r.path_hash, &inner)) {
      Complain(NewPath(path) + ": an item's path can't be read");
      *ok = false;
      break;
    }
    int old_id = old_archive.FindItem(r.path_hash);
    std::string old_inner;
    if (old_id >= 0 && old_archive.FullPath(r.path_hash, &old_inner) && old_inner == inner &&
        ((r.flags & pack::kFlagDirectory)
             ? (old_archive.record(old_id).flags & pack::kFlagDirectory)
             : SameItem(old_archive, old_id, new_archive, id))) {
      continue;
    }
    std::string patch_path = path + "\\" + inner;
    if (!TypeChangeApplies(old_archive, old_id, new_archive, id)) {
      Complain(patch_path + " is a file in OLD and a folder whose name holds a dot in NEW, " +
               "with no file directly in it: a patch can't make that folder");
      *ok = false;
      break;
    }
    if (r.flags & pack::kFlagDirectory) {
      if (pack::LastComponent(inner).find('.') != std::string::npos) {
        Complain("note: " + patch_path +
                 ": a new folder whose name holds a dot is made only "
                 "when an item below it is patched");
      }
      *ok = builder_.AddDirectory(patch_path, &error_);
    } else {
      auto view = pack::OpenItem(new_archive, id, 0, true);
      if (!view) {
        Complain(NewPath(path) + ": can't read item " + inner);
        *ok = false;
        break;
      }
      std::string_view stored(reinterpret_cast<const char*>(view->data()), r.stored_length);
      *ok = builder_.AddRawFile(patch_path, r, stored, &error_);
    }
    if (!*ok) Complain(error_);
  }
  for (int id = 0; id < old_archive.record_ids() && *ok; ++id) {
    const pack::ItemRecord& r = old_archive.record(id);
    std::string inner;
    if (pack::IsLive(r) && new_archive.FindItem(r.path_hash) < 0 &&
        old_archive.FullPath(r.path_hash, &inner)) {
      Complain("note: " + path + "\\" + inner + " is gone from NEW; a patch can't delete it");
    }
  }
  return true;
}

bool PatchMaker::Run(std::string* patch_path) {
  std::vector<TreeEntry> old_tree, new_tree;
  if (!ListTree(o_.old_root, &old_tree, &error_) || !ListTree(o_.new_root, &new_tree, &error_)) {
    Complain(error_);
    return false;
  }
  std::map<std::string, bool> old_kinds;
  for (const TreeEntry& e : old_tree) old_kinds[e.path] = e.directory;
  for (const TreeEntry& e : new_tree) {
    auto old = old_kinds.find(e.path);
    // A patch can't delete: a file can't become a folder on the players'
    // disks, nor a folder a file.
    if (old != old_kinds.end() && old->second != e.directory) {
      Complain(e.path + " is a " + (old->second ? "folder" : "file") + " in OLD and a " +
               (e.directory ? "folder" : "file") + " in NEW; a patch can't change that");
      return false;
    }
    bool existed = old != old_kinds.end();
    if (old != old_kinds.end()) old_kinds.erase(old);
    if (e.directory) {
      if (!existed && !builder_.AddDirectory(e.path, &error_)) {
        Complain(error_);
        return false;
      }
      continue;
    }
    bool ok = true;
    if (pack::HasEpkExtension(e.path) && existed && DiffArchive(e.path, &ok)) {
      if (!ok) return false;
      continue;
    }
    if (!AddLooseFile(e.path)) return false;
  }
  for (const auto& [path, directory] : old_kinds) {
    Complain("note: " + path + " is gone from NEW; a patch can't delete it");
  }
  *patch_path = PatchPath(o_);
  if (!builder_.Write(*patch_path, &error_)) {
    Complain(error_);
    return false;
  }
  return true;
}

// The patch file's digest as the patch list holds it; "" when it can't be
// read.
std::string PatchDigestText(const std::string& path, bool sha256) {
  if (sha256) {
    uint8_t digest[pack::kSha256Bytes];
    return pack::Sha256File(path, digest) ? pack::Sha256Hex(digest) : std::string();
  }
  uint8_t digest[16];
  return pack::DigestFile(path, digest) ? pack::DigestHex(digest) : std::string();
}

}  // namespace

int MkpatchCommand(const std::vector<std::string>& args) {
  if (WantsHelp(args)) return Usage(kUsageText, true);
  Options options;
  if (!ParseOptions(args, &options)) return Usage(kUsageText, false);
  if (options.from == options.to) {
    Complain("--from and --to are both " + options.from +
             "; a patch leads from one version to another");
    return kUsage;
  }
  std::string target = PatchPath(options);
  if (!options.force && (platform::IsRegularFile(target) || platform::IsDirectory(target))) {
    Complain(target + " exists already; --force replaces it");
    return kFailed;
  }
  if (!platform::IsDirectory(options.out_dir)) pack::CreateDirectories(options.out_dir);
  if (!platform::IsDirectory(options.out_dir)) {
    Complain("can't create the folder " + options.out_dir);
    return kFailed;
  }
  PatchMaker maker(options);
  std::string patch_path;
  if (!maker.Run(&patch_path)) return kFailed;
  std::string hex = PatchDigestText(patch_path, options.sha256);
  if (hex.empty()) {
    Complain("can't read back " + patch_path);
    return kFailed;
  }
  std::printf("%s=%s[%s]\n", options.from.c_str(), options.to.c_str(), hex.c_str());
  return kOk;
}

}  // namespace epktool
