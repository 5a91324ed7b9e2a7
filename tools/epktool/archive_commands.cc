// epktool pack, list, extract, verify, md5 and the unlisted apply.
#include <algorithm>
#include <cstdio>

#include "core/file_helpers.h"
#include "pack/apply_disk.h"
#include "pack/apply_patch.h"
#include "pack/codec.h"
#include "pack/epk_archive.h"
#include "pack/epk_builder.h"
#include "pack/epk_item_view.h"
#include "pack/epk_path.h"
#include "pack/epk_verify.h"
#include "pack/md5.h"
#include "platform/file.h"
#include "tools/epktool/commands.h"

namespace epktool {
namespace {

struct Listed {
  std::string path;
  int id;
};

// Every live item with its full path, sorted by path. False when none can
// be listed because the archive doesn't open (reported).
bool LiveItems(const pack::EpkArchive& archive, std::vector<Listed>* items, int* unreadable) {
  *unreadable = 0;
  for (int id = 0; id < archive.record_ids(); ++id) {
    const pack::ItemRecord& r = archive.record(id);
    if (!pack::IsLive(r) || archive.FindItem(r.path_hash) != id) continue;
    std::string path;
    if (!archive.FullPath(r.path_hash, &path)) {
      ++*unreadable;
      continue;
    }
    items->push_back({path, id});
  }
  std::sort(items->begin(), items->end(),
            [](const Listed& a, const Listed& b) { return a.path < b.path; });
  return true;
}

// Opens `path` for reading; false when it doesn't open (a missing file is
// named on standard error, the archive code reports the rest).
bool OpenToRead(const std::string& path, pack::EpkArchive* archive) {
  if (archive->OpenArchive(path, pack::OpenMode::kRead)) return true;
  if (!platform::IsRegularFile(path)) Complain("no such file: " + path);
  return false;
}

}  // namespace

int PackCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: epktool pack DIR ARCHIVE [--method stored|lzo|lzma]\n"
      "  packs the folder tree DIR, folders included, into a new ARCHIVE\n";
  if (WantsHelp(args)) return Usage(usage, true);
  std::vector<std::string> plain;
  int method = pack::kMethodLzma;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--method" && i + 1 < args.size()) {
      method = MethodByName(args[++i]);
      if (method < 0) {
        Complain("unknown method \"" + args[i] + "\" (stored, lzo or lzma)");
        return kUsage;
      }
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      Complain("unknown option or missing value: " + args[i]);
      return Usage(usage, false);
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) return Usage(usage, false);
  std::vector<TreeEntry> tree;
  std::string error;
  if (!ListTree(plain[0], &tree, &error)) {
    Complain(error);
    return kFailed;
  }
  pack::EpkBuilder builder;
  for (const TreeEntry& entry : tree) {
    bool ok;
    if (entry.directory) {
      ok = builder.AddDirectory(entry.path, &error);
    } else {
      std::string contents;
      std::string native = platform::JoinPath(plain[0], platform::ToNativePath(entry.path));
      if (!core::ReadFileBytes(native, &contents)) {
        Complain("can't read " + native);
        return kFailed;
      }
      ok = builder.AddFile(entry.path, contents, method, &error);
    }
    if (!ok) {
      Complain(error);
      return kFailed;
    }
  }
  if (!builder.Write(plain[1], &error)) {
    Complain(error);
    return kFailed;
  }
  std::printf("%s: %zu item%s\n", plain[1].c_str(), builder.item_count(),
              builder.item_count() == 1 ? "" : "s");
  return kOk;
}

int ListCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: epktool list ARCHIVE\n"
      "  one line per live item, tab-separated: kind (d directory, f file), full\n"
      "  path, stored length, unpacked length, method\n";
  if (WantsHelp(args)) return Usage(usage, true);
  if (args.size() != 1) return Usage(usage, false);
  pack::EpkArchive archive;
  if (!OpenToRead(args[0], &archive)) return kFailed;
  std::vector<Listed> items;
  int unreadable = 0;
  LiveItems(archive, &items, &unreadable);
  for (const Listed& item : items) {
    const pack::ItemRecord& r = archive.record(item.id);
    bool dir = r.flags & pack::kFlagDirectory;
    std::printf("%c\t%s\t%u\t%u\t%s\n", dir ? 'd' : 'f', item.path.c_str(), r.stored_length,
                r.unpacked_length, dir ? "-" : MethodName(r.method));
  }
  if (unreadable > 0) {
    Complain(unreadable == 1 ? std::string("1 item has a name that can't be read")
                             : std::to_string(unreadable) + " items have names that can't be read");
    return kFailed;
  }
  return kOk;
}

int ExtractCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: epktool extract ARCHIVE DIR\n"
      "  writes every live item below DIR; items whose paths would leave DIR\n"
      "  (\"..\", absolute, \":\" or \"/\" in a name) are skipped and reported\n";
  if (WantsHelp(args)) return Usage(usage, true);
  if (args.size() != 2) return Usage(usage, false);
  pack::EpkArchive archive;
  if (!OpenToRead(args[0], &archive)) return kFailed;
  std::vector<Listed> items;
  int faults = 0;
  LiveItems(archive, &items, &faults);
  pack::CreateDirectories(args[1]);
  for (const Listed& item : items) {
    if (!pack::IsSafeItemPath(item.path)) {
      Complain("skipped unsafe path \"" + item.path + "\"");
      ++faults;
      continue;
    }
    std::string target = platform::JoinPath(args[1], platform::ToNativePath(item.path));
    if (archive.record(item.id).flags & pack::kFlagDirectory) {
      pack::CreateDirectories(target);
      continue;
    }
    std::unique_ptr<pack::ItemView> view = pack::OpenItem(archive, item.id, 0, false);
    std::string temp;
    platform::File file = view ? pack::CreateDiskFile(target, &temp) : platform::File();
    uint32_t length = view ? view->unpacked_length() : 0;
    bool ok = file.valid() &&
              (length == 0 || file.Write(view->current(), length) == static_cast<int64_t>(length));
    if (ok) {
      std::string_view contents(reinterpret_cast<const char*>(view->current()), length);
      ok = pack::CommitDiskFile(std::move(file), temp, target, contents);
    } else if (file.valid()) {
      platform::AbandonReplacement(std::move(file), temp);
    }
    if (!ok) {
      Complain("can't extract " + item.path);
      ++faults;
    }
  }
  return faults == 0 ? kOk : kFailed;
}

int VerifyCommand(const std::vector<std::string>& args) {
  const char* usage =
      "usage: epktool verify ARCHIVE\n"
      "  checks the header, the table's order and zero tail, the live count,\n"
      "  every item's area, name, path and parent, and that every file\n"
      "  decodes; reports a rollback journal left by an interrupted patch.\n"
      "  Exit status 0 when all is well, 1 otherwise.\n";
  if (WantsHelp(args)) return Usage(usage, true);
  if (args.size() != 1) return Usage(usage, false);
  if (!platform::IsRegularFile(args[0])) {
    Complain("no such file: " + args[0]);
    return kFailed;
  }
  std::vector<std::string> problems;
  if (pack::VerifyArchive(args[0], &problems)) {
    std::printf("%s: ok\n", args[0].c_str());
    return kOk;
  }
  for (const std::string& p : problems) std::printf("%s: %s\n", args[0].c_str(), p.c_str());
  return kFailed;
}

int Md5Command(const std::vector<std::string>& args) {
  const char* usage = "usage: epktool md5 FILE\n  prints the file's MD5 as 32 lower-case digits\n";
  if (WantsHelp(args)) return Usage(usage, true);
  if (args.size() != 1) return Usage(usage, false);
  uint8_t digest[16];
  if (!platform::IsRegularFile(args[0])) {
    Complain("no such file: " + args[0]);
    return kFailed;
  }
  if (!pack::DigestFile(args[0], digest)) {
    // The file digest refuses empty files; their digest is that of nothing.
    std::string contents;
    if (!core::ReadFileBytes(args[0], &contents) || !contents.empty()) {
      Complain("can't read " + args[0]);
      return kFailed;
    }
    pack::Md5().Final(digest);
  }
  std::printf("%s  %s\n", pack::DigestHex(digest).c_str(), args[0].c_str());
  return kOk;
}

int ApplyCommand(const std::vector<std::string>& args) {
  const char* usage = "usage: epktool apply PATCH DIR\n  applies PATCH to the installation DIR\n";
  if (WantsHelp(args)) return Usage(usage, true);
  if (args.size() != 2) return Usage(usage, false);
  if (!platform::IsRegularFile(args[0])) {
    Complain("no such file: " + args[0]);
    return kFailed;
  }
  pack::ApplyContext context;
  if (!pack::ApplyPatch(args[0], args[1], context)) {
    Complain("the patch was not applied completely");
    return kFailed;
  }
  return kOk;
}

}  // namespace epktool
