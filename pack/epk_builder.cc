// Writing a new archive in one pass: item areas, then the sorted table, then
// the header.
#include "pack/epk_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "pack/codec.h"
#include "pack/epk_path.h"
#include "pack/md5.h"
#include "platform/file.h"

namespace pack {

bool EpkBuilder::AddItem(std::string_view path, bool directory, Item item, std::string* error) {
  if (path.empty() || path.size() >= kMaxPathBytes) {
    *error = "bad item path \"" + std::string(path) + "\"";
    return false;
  }
  // Parents first, each a directory.
  size_t slash = path.rfind('\\');
  uint32_t parent = 0;
  if (slash != std::string_view::npos) {
    std::string_view parent_path = path.substr(0, slash);
    uint32_t parent_hash = PathHash(parent_path);
    auto it = items_.find(parent_hash);
    if (it == items_.end()) {
      if (!AddDirectory(parent_path, error)) return false;
    } else if (!(it->second.record.flags & kFlagDirectory) ||
               !core::EqualsAsciiNoCase(it->second.path, parent_path)) {
      *error = "\"" + std::string(parent_path) + "\" is not a directory";
      return false;
    }
    parent = parent_hash;
  }
  uint32_t hash = PathHash(path);
  auto it = items_.find(hash);
  if (it != items_.end()) {
    bool same_dir = directory && (it->second.record.flags & kFlagDirectory) &&
                    core::EqualsAsciiNoCase(it->second.path, path);
    if (same_dir) return true;
    *error = "\"" + std::string(path) + "\" collides with \"" + it->second.path + "\"";
    return false;
  }
  std::string_view name = LastComponent(path);
  if (name.empty()) {
    *error = "bad item path \"" + std::string(path) + "\"";
    return false;
  }
  item.path = std::string(path);
  item.record.path_hash = hash;
  item.record.parent_hash = parent;
  item.record.name_length = static_cast<uint16_t>(name.size() + 1);
  items_.emplace(hash, std::move(item));
  return true;
}

bool EpkBuilder::AddDirectory(std::string_view path, std::string* error) {
  Item item;
  item.record.flags = kFlagUsed | kFlagDirectory;
  std::string_view name = LastComponent(path);
  Md5 md5;
  md5.Update(name.data(), name.size());
  md5.Final(item.record.digest);
  return AddItem(path, true, std::move(item), error);
}

bool EpkBuilder::AddFile(std::string_view path, std::string_view contents, int method,
                         std::string* error) {
  if (contents.size() >= kMaxArchiveBytes) {
    *error = "\"" + std::string(path) + "\" is too large";
    return false;
  }
  Item item;
  item.record.flags = kFlagUsed;
  item.record.method = kMethodStored;
  item.record.unpacked_length = static_cast<uint32_t>(contents.size());
  item.stored = std::string(contents);
  if (method != kMethodStored && !contents.empty()) {
    std::vector<uint8_t> out(contents.size() + contents.size() / 16 + 1024);
    CodecJob job;
    job.method = method;
    job.direction = 1;
    job.source = reinterpret_cast<const uint8_t*>(contents.data());
    job.destination = out.data();
    job.capacity = static_cast<uint32_t>(out.size());
    job.input_length = static_cast<uint32_t>(contents.size());
    job.output_length = job.capacity;
    RunCodec(method, &job);
    if (job.success && job.method != kMethodStored && job.output_length < contents.size()) {
      item.record.method = static_cast<uint8_t>(job.method);
      item.stored.assign(reinterpret_cast<const char*>(out.data()), job.output_length);
    }
  }
  item.record.stored_length = static_cast<uint32_t>(item.stored.size());
  Md5 md5;
  md5.Update(contents.data(), contents.size());
  md5.Final(item.record.digest);
  return AddItem(path, false, std::move(item), error);
}

bool EpkBuilder::AddRawFile(std::string_view path, const ItemRecord& record,
                            std::string_view stored, std::string* error) {
  Item item;
  item.record = record;
  item.record.flags = static_cast<uint8_t>(record.flags & ~(kFlagDirectory | kFlagFree));
  item.record.stored_length = static_cast<uint32_t>(stored.size());
  item.stored = std::string(stored);
  return AddItem(path, false, std::move(item), error);
}

bool EpkBuilder::Write(const std::string& path, std::string* error) const {
  std::vector<const Item*> order;
  for (const auto& [hash, item] : items_) order.push_back(&item);
  std::sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    return core::AsciiLower(a->path) < core::AsciiLower(b->path);
  });
  std::string temp = path + ".tmp";
  platform::File file =
      platform::OpenFile(temp, platform::Access::kWrite, platform::Disposition::kCreateAlways);
  if (!file.valid()) {
    *error = "can't create " + temp;
    return false;
  }
  EpkHeader header{};
  header.magic = kEpkMagic;
  uint64_t at = kHeaderBytes;
  std::vector<ItemRecord> table;
  bool ok = file.Seek(kHeaderBytes) == kHeaderBytes;
  for (const Item* item : order) {
    ItemRecord r = item->record;
    r.data_offset = static_cast<uint32_t>(at);
    std::string area = item->stored;
    area.append(LastComponent(item->path));
    area.push_back('\0');
    at += area.size();
    if (at >= kMaxArchiveBytes) {
      ok = false;
      break;
    }
    ok = ok && file.Write(area.data(), area.size()) == static_cast<int64_t>(area.size());
    table.push_back(r);
  }
  uint32_t count = static_cast<uint32_t>(table.size());
  header.record_count = count;
  header.live_count = count;
  header.capacity = (count / kTableStep + 1) * kTableStep;
  header.table_offset = static_cast<uint32_t>(at);
  uint64_t table_bytes = uint64_t{header.capacity} * kRecordBytes;
  if (at + table_bytes > kMaxArchiveBytes) ok = false;
  header.file_end = static_cast<uint32_t>(at + table_bytes);
  std::stable_sort(table.begin(), table.end(), [](const ItemRecord& a, const ItemRecord& b) {
    return a.path_hash < b.path_hash;
  });
  std::vector<uint8_t> bytes(static_cast<size_t>(table_bytes), 0);
  if (ok && count > 0) std::memcpy(bytes.data(), table.data(), count * size_t{kRecordBytes});
  ok = ok && file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) &&
       file.Seek(0) == 0 && file.Write(&header, kHeaderBytes) == kHeaderBytes && file.Sync() &&
       file.Close();
  if (!ok || !platform::RenameFile(temp, path)) {
    platform::RemoveFile(temp);
    *error = "can't write " + path + (at >= kMaxArchiveBytes ? " (2 GiB or more)" : "");
    return false;
  }
  return true;
}

}  // namespace pack
