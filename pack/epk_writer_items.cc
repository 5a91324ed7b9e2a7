// The archive writer's item operations: directory records, the directories
// of an inner path, and file items copied from a patch.
#include <algorithm>
#include <cstring>
#include <memory>

#include "pack/epk_path.h"
#include "pack/epk_report.h"
#include "pack/epk_writer.h"
#include "pack/md5.h"

namespace pack {

int64_t EpkWriter::EnsureDirItem(std::string_view name, uint32_t parent) {
  std::string path;
  if (!archive_->FullPath(parent, &path) || !JoinPath(&path, name)) return -1;
  if (path.size() >= kMaxPathBytes) {
    ReportKey("TooLongFileName", {path});
    return -1;
  }
  uint32_t key = PathHash(path);
  int existing = archive_->FindItem(key);
  if (existing >= 0 && (records_[static_cast<size_t>(existing)].flags & kFlagDirectory)) return key;
  if (!GrowTable()) {
    failed_ = true;
    return -1;
  }
  if (uint64_t{header_.record_count} + 1 >= header_.capacity) {
    ReportKey("FindFreeEPKItemFailed");
    return -1;
  }
  // A file of that path gives way to the directory: what the patch puts
  // below it must have a directory as its parent.
  if (existing >= 0) FreeItem(existing);
  ItemRecord r{};
  r.path_hash = key;
  r.parent_hash = parent;
  r.flags = kFlagUsed | kFlagDirectory;
  r.method = 0;
  r.name_length = static_cast<uint16_t>(name.size() + 1);
  int64_t offset = AllocSpace(r.name_length);
  if (offset < 0) {
    failed_ = true;
    return -1;
  }
  r.data_offset = static_cast<uint32_t>(offset);
  Md5 md5;
  md5.Update(name.data(), name.size());
  md5.Final(r.digest);
  std::string stored(name);
  InsertSlot(r, stored);
  stored.push_back('\0');
  if (!WriteBytes(r.data_offset, stored.data(), stored.size())) return -1;
  return key;
}

int64_t EpkWriter::EnsureDirsOfPath(std::string_view inner) {
  int64_t parent = 0;
  size_t start = 0;
  for (size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && inner[i] == '.') return parent;
    if (i < inner.size() && inner[i] != '\\') continue;
    // Empty components (doubled or leading backslashes) make nothing.
    if (i > start) {
      parent = EnsureDirItem(inner.substr(start, i - start), static_cast<uint32_t>(parent));
      if (parent < 0) return -1;
    }
    start = i + 1;
  }
  return parent;
}

bool EpkWriter::Identical(int id, uint32_t parent, const ItemRecord& source, const uint8_t* bytes) {
  const ItemRecord& r = records_[static_cast<size_t>(id)];
  if (static_cast<uint32_t>(id) >= archive_->original_records_ || !IsLiveFile(r) ||
      r.parent_hash != parent || r.flags != source.flags || r.method != source.method ||
      r.name_length != source.name_length || r.stored_length != source.stored_length ||
      r.unpacked_length != source.unpacked_length || r.word24 != source.word24 ||
      r.word28 != source.word28 || std::memcmp(r.digest, source.digest, sizeof(r.digest)) != 0) {
    return false;
  }
  uint64_t length = uint64_t{r.stored_length} + r.name_length;
  if (uint64_t{r.data_offset} + length > archive_->file_size()) return false;
  size_t chunk_size = static_cast<size_t>(std::min<uint64_t>(length, 1 << 20));
  auto chunk = std::make_unique_for_overwrite<uint8_t[]>(chunk_size);
  for (uint64_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk_size, length - done));
    if (archive_->file().ReadAt(r.data_offset + done, chunk.get(), n) != static_cast<int64_t>(n) ||
        std::memcmp(chunk.get(), bytes + done, n) != 0) {
      return false;
    }
    done += n;
  }
  return true;
}

EpkWriter::AddResult EpkWriter::AddFileItem(std::string_view inner, uint32_t parent,
                                            const ItemRecord& source, const uint8_t* bytes) {
  std::string path;
  if (!archive_->FullPath(parent, &path)) return AddResult::kSkipped;
  std::string_view component = LastComponent(inner);
  if (component.size() + path.size() > kMaxPathBytes) {
    ReportKey("TooLongFileName", {component});
    return AddResult::kSkipped;
  }
  if (!JoinPath(&path, component)) return AddResult::kSkipped;
  uint32_t key = PathHash(path);
  int existing = archive_->FindItem(key);
  if (existing >= 0 && Identical(existing, parent, source, bytes)) return AddResult::kUnchanged;
  uint64_t length = uint64_t{source.stored_length} + source.name_length;
  if (!GrowTable() || length > kMaxArchiveBytes) {
    failed_ = true;
    return AddResult::kFailed;
  }
  if (existing >= 0) FreeItem(existing);
  if (uint64_t{header_.record_count} + 1 >= header_.capacity) {
    ReportKey("FindFreeEPKItemFailed");
    return AddResult::kSkipped;
  }
  int64_t offset = AllocSpace(static_cast<uint32_t>(length));
  if (offset < 0) {
    failed_ = true;
    return AddResult::kFailed;
  }
  ItemRecord r = source;
  r.path_hash = key;
  r.parent_hash = parent;
  r.data_offset = static_cast<uint32_t>(offset);
  const char* name = reinterpret_cast<const char*>(bytes) + source.stored_length;
  InsertSlot(r, std::string(name, strnlen(name, source.name_length)));
  if (!WriteBytes(r.data_offset, bytes, length)) return AddResult::kFailed;
  return AddResult::kAdded;
}

}  // namespace pack
