// Reading archives and loose files into manifest entries.
#include "pack/manifest_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pack/epk_archive.h"
#include "pack/epk_areas.h"
#include "pack/epk_item_view.h"
#include "pack/epk_report.h"
#include "pack/sha256.h"
#include "platform/file.h"

namespace pack {
namespace {

constexpr size_t kPieceBytes = 1u << 20;

ManifestItem ItemOf(const ItemRecord& r, const std::string& path) {
  ManifestItem item;
  item.path = path;
  item.directory = (r.flags & kFlagDirectory) != 0;
  item.word24 = r.word24;
  item.word28 = r.word28;
  std::memcpy(item.digest, r.digest, sizeof item.digest);
  if (!item.directory) {
    item.method = r.method;
    item.stored_length = r.stored_length;
    item.unpacked_length = r.unpacked_length;
  }
  return item;
}

}  // namespace

bool FileSha256(const std::string& native_path, std::string* sha256, uint64_t* size) {
  platform::File file = platform::OpenFile(native_path, platform::Access::kRead,
                                           platform::Disposition::kOpenExisting);
  if (!file.valid()) return false;
  Sha256 digest;
  std::vector<uint8_t> piece(kPieceBytes);
  uint64_t total = 0;
  while (true) {
    int64_t got = file.ReadAt(total, piece.data(), piece.size());
    if (got < 0) return false;
    if (got == 0) break;
    digest.Update(piece.data(), static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
  }
  uint8_t out[kSha256Bytes];
  if (!digest.Final(out)) return false;
  *sha256 = Sha256Hex(out);
  *size = total;
  return true;
}

bool DescribeLooseFile(const std::string& native_path, const std::string& manifest_path,
                       ManifestFile* out, BlobSink* sink, std::string* error) {
  ManifestFile file;
  file.path = manifest_path;
  if (!FileSha256(native_path, &file.sha256, &file.size)) {
    *error = "can't read " + native_path;
    return false;
  }
  if (sink != nullptr && !sink->AddFile(file.sha256, native_path)) {
    *error = "can't store " + native_path;
    return false;
  }
  *out = std::move(file);
  return true;
}

bool DescribeArchive(const std::string& native_path, const std::string& manifest_path,
                     ManifestArchive* out, BlobSink* sink, std::string* error) {
  // A damaged archive is this check's finding, not a box of its own.
  QuietReports quiet;
  EpkArchive archive;
  std::vector<std::string> faults;
  if (!archive.OpenArchive(native_path, OpenMode::kRead) || !CheckAreas(archive, &faults, 1) ||
      !quiet.first_key().empty()) {
    *error = native_path + " is damaged or not an archive";
    return false;
  }
  ManifestArchive result;
  result.path = manifest_path;
  result.word4 = archive.header().word4;
  result.word12 = archive.header().word12;
  for (int id = 0; id < archive.record_ids(); ++id) {
    const ItemRecord& r = archive.record(id);
    if (!IsLive(r) || archive.FindItem(r.path_hash) != id) continue;
    std::string path;
    if (!archive.FullPath(r.path_hash, &path)) {
      *error = native_path + ": an item's name can't be read";
      return false;
    }
    ManifestItem item = ItemOf(r, path);
    if (!item.directory) {
      std::unique_ptr<ItemView> view = OpenItem(archive, id, 0, true);
      if (!view || view->available() < r.stored_length) {
        *error = native_path + ": can't read " + path;
        return false;
      }
      item.sha256 = Sha256BytesHex(view->data(), r.stored_length);
      bool stored = sink == nullptr || sink->AddBytes(item.sha256, view->data(), r.stored_length);
      CloseItem(std::move(view));
      if (!stored || item.sha256.empty()) {
        *error = native_path + ": can't store " + path;
        return false;
      }
    }
    result.items.push_back(std::move(item));
  }
  std::sort(result.items.begin(), result.items.end(),
            [](const ManifestItem& a, const ManifestItem& b) { return a.path < b.path; });
  *out = std::move(result);
  return true;
}

}  // namespace pack
