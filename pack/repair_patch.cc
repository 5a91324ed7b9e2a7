// Turning the findings of an installation check into writes: a patch archive
// for what the journaled patch walk can put back, a whole rebuild for an
// archive that is gone or can't be read.
#include "pack/repair_patch.h"

#include <cstring>
#include <map>
#include <set>

#include "pack/epk_builder.h"
#include "platform/file.h"

namespace pack {
namespace {

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

ItemRecord RecordOf(const ManifestItem& item) {
  ItemRecord record{};
  record.flags = kFlagUsed;
  record.method = item.method;
  record.unpacked_length = item.unpacked_length;
  record.word24 = item.word24;
  record.word28 = item.word28;
  std::memcpy(record.digest, item.digest, sizeof record.digest);
  return record;
}

// Adds `item` of an archive to `builder` under `prefix` ("" or "ARCHIVE\").
bool AddItem(EpkBuilder& builder, const std::string& prefix, const ManifestItem& item,
             BlobSource& blobs, std::string* error) {
  std::string path = prefix + item.path;
  if (item.directory) return builder.AddDirectory(path, error);
  std::string stored;
  if (!blobs.Read(item.sha256, &stored)) {
    *error = "blob " + item.sha256 + " of " + item.path + " can't be read";
    return false;
  }
  if (stored.size() != item.stored_length) {
    *error = "blob " + item.sha256 + " has the wrong length";
    return false;
  }
  return builder.AddRawFile(path, RecordOf(item), stored, error);
}

// Makes the folders above `native_path` that are missing.
void MakeParents(const std::string& root, const std::string& manifest_path) {
  size_t slash = 0;
  while ((slash = manifest_path.find('/', slash)) != std::string::npos) {
    std::string folder = InstalledPath(root, manifest_path.substr(0, slash));
    if (!platform::IsDirectory(folder)) platform::MakeDirectory(folder);
    ++slash;
  }
}

// Sets the two header words that the archive keeps as read.
bool SetHeaderWords(const std::string& path, const ManifestArchive& archive) {
  platform::File file =
      platform::OpenFile(path, platform::Access::kReadWrite, platform::Disposition::kOpenExisting);
  if (!file.valid()) return false;
  EpkHeader header{};
  if (file.ReadAt(0, &header, kHeaderBytes) != kHeaderBytes) return false;
  header.word4 = archive.word4;
  header.word12 = archive.word12;
  return file.WriteAt(0, &header, kHeaderBytes) == kHeaderBytes && file.Sync() && file.Close();
}

}  // namespace

std::string InstalledPath(const std::string& root, const std::string& manifest_path) {
  return platform::JoinPath(root, platform::ToNativePath(Backslashed(manifest_path)));
}

RepairPlan PlanRepair(const Manifest& manifest, const std::vector<Finding>& findings) {
  std::map<std::string, const ManifestFile*> files;
  std::map<std::string, const ManifestArchive*> archives;
  for (const ManifestFile& f : manifest.files) files[f.path] = &f;
  for (const ManifestArchive& a : manifest.archives) archives[a.path] = &a;
  RepairPlan plan;
  std::set<std::string> seen;
  auto need = [&](const std::string& sha256, uint64_t size) {
    if (sha256.empty() || !seen.insert(sha256).second) return;
    plan.blobs.emplace_back(sha256, size);
    plan.blob_bytes += size;
  };
  for (const Finding& f : findings) {
    if (f.kind == Damage::kExtraItem) continue;
    if (f.kind == Damage::kNotAFile) plan.not_files.push_back(f.path);
    auto file = files.find(f.path);
    if (file != files.end()) {
      plan.files.push_back(file->second);
      need(file->second->sha256, file->second->size);
      continue;
    }
    auto archive = archives.find(f.path);
    if (archive == archives.end()) continue;
    const ManifestArchive* a = archive->second;
    if (f.item.empty()) {
      plan.rebuilds.push_back(a);
      for (const ManifestItem& item : a->items) need(item.sha256, item.stored_length);
      continue;
    }
    for (const ManifestItem& item : a->items) {
      if (item.path != f.item) continue;
      plan.items.emplace_back(a, &item);
      need(item.sha256, item.stored_length);
    }
  }
  return plan;
}

bool WriteRepairPatch(const RepairPlan& plan, BlobSource& blobs, const std::string& patch_path,
                      std::string* error) {
  EpkBuilder builder;
  for (const ManifestFile* file : plan.files) {
    std::string bytes;
    if (!blobs.Read(file->sha256, &bytes) || bytes.size() != file->size) {
      *error = "blob " + file->sha256 + " of " + file->path + " can't be read";
      return false;
    }
    // Stored (method 1): the patch walk writes the bytes as they are.
    if (!builder.AddFile(Backslashed(file->path), bytes, 1, error)) return false;
  }
  for (const auto& [archive, item] : plan.items) {
    if (!AddItem(builder, Backslashed(archive->path) + "\\", *item, blobs, error)) return false;
  }
  return builder.Write(patch_path, error);
}

bool RebuildArchive(const std::string& root, const ManifestArchive& archive, BlobSource& blobs,
                    std::string* error) {
  EpkBuilder builder;
  for (const ManifestItem& item : archive.items) {
    if (!AddItem(builder, "", item, blobs, error)) return false;
  }
  MakeParents(root, archive.path);
  std::string target = InstalledPath(root, archive.path);
  std::string fresh = target + ".rebuilt";
  if (!builder.Write(fresh, error)) return false;
  if (!SetHeaderWords(fresh, archive)) {
    platform::RemoveFile(fresh);
    *error = "can't write " + fresh;
    return false;
  }
  // A journal left by an interrupted patch belongs to the old file; rolled
  // back onto the new one it would damage it.
  platform::RemoveFile(target + "-journal");
  if (!platform::RenameFile(fresh, target)) {
    platform::RemoveFile(fresh);
    *error = "can't rename " + fresh + " to " + target;
    return false;
  }
  size_t slash = target.find_last_of("/\\");
  platform::SyncDirectory(slash == std::string::npos ? "." : target.substr(0, slash));
  return true;
}

}  // namespace pack
