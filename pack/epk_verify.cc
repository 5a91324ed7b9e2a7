// The archive check behind `epktool verify`.
#include "pack/epk_verify.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pack/codec.h"
#include "pack/epk_archive.h"
#include "pack/epk_areas.h"
#include "pack/epk_item_view.h"
#include "pack/epk_journal.h"

namespace pack {
namespace {

class Problems {
 public:
  Problems(std::vector<std::string>* out, size_t max) : out_(out), max_(max) {}
  ~Problems() {
    if (count_ > max_) out_->push_back("... and " + std::to_string(count_ - max_) + " more");
  }
  void Add(const std::string& text) {
    if (++count_ <= max_) out_->push_back(text);
  }
  size_t count() const { return count_; }

 private:
  std::vector<std::string>* out_;
  size_t max_;
  size_t count_ = 0;
};

std::string Hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%08x", v);
  return buffer;
}

void CheckHeaderAndTable(const EpkArchive& archive, Problems* problems) {
  const EpkHeader& h = archive.header();
  uint64_t end = uint64_t{h.table_offset} + uint64_t{h.capacity} * kRecordBytes;
  if (end != h.file_end) problems->Add("header: file end is not table offset + capacity * 48");
  if (end != archive.file_size()) problems->Add("header: the file's size is not its file end");
  if (h.record_count >= h.capacity) problems->Add("header: no unused record left in the table");
  // The unused rest of the table must be zero.
  std::vector<uint8_t> tail(static_cast<size_t>(
      uint64_t{h.capacity - std::min(h.capacity, h.record_count)} * kRecordBytes));
  uint64_t tail_at = uint64_t{h.table_offset} + uint64_t{h.record_count} * kRecordBytes;
  if (!tail.empty() && (archive.file().ReadAt(tail_at, tail.data(), tail.size()) !=
                            static_cast<int64_t>(tail.size()) ||
                        std::any_of(tail.begin(), tail.end(), [](uint8_t b) { return b != 0; }))) {
    problems->Add("table: records beyond the record count are not zero");
  }
  uint32_t live = 0;
  for (int id = 0; id < archive.record_ids(); ++id) {
    if (id > 0 && archive.record(id - 1).path_hash > archive.record(id).path_hash) {
      problems->Add("table: record " + std::to_string(id) + " is out of hash order");
    }
    if (IsLive(archive.record(id))) ++live;
  }
  if (live != h.live_count) {
    problems->Add("header: live count " + std::to_string(h.live_count) + ", but " +
                  std::to_string(live) + " live records");
  }
}

void CheckItemAreas(const EpkArchive& archive, Problems* problems) {
  std::vector<std::string> faults;
  CheckAreas(archive, &faults);
  for (const std::string& f : faults) problems->Add(f);
}

void CheckItems(const EpkArchive& archive, Problems* problems) {
  for (int id = 0; id < archive.record_ids(); ++id) {
    const ItemRecord& r = archive.record(id);
    if (!IsLive(r)) continue;
    std::string where = "record " + std::to_string(id) + " (" + Hex(r.path_hash) + ")";
    std::string path;
    if (archive.FindItem(r.path_hash) != id) {
      problems->Add(where + ": hidden by another live record of the same hash");
      continue;
    }
    if (!archive.FullPath(r.path_hash, &path)) {
      problems->Add(where + ": its name or path can't be read");
      continue;
    }
    where += " " + path;
    if (PathHash(path) != r.path_hash) problems->Add(where + ": hash doesn't match its path");
    if (r.parent_hash != 0) {
      int parent = archive.FindItem(r.parent_hash);
      if (parent < 0 || !IsLiveDirectory(archive.record(parent))) {
        problems->Add(where + ": its parent is not a live directory");
      }
    }
    if (r.flags & kFlagDirectory) continue;
    if (r.method == kMethodStored && r.unpacked_length != r.stored_length) {
      problems->Add(where + ": stored item whose lengths differ");
      continue;
    }
    if (r.unpacked_length == 0 && r.stored_length == 0) continue;
    if (!OpenItem(archive, id, 0, false)) problems->Add(where + ": doesn't decode");
  }
}

}  // namespace

bool VerifyArchive(const std::string& path, std::vector<std::string>* problems,
                   size_t max_problems) {
  Problems found(problems, max_problems);
  if (JournalExists(path)) {
    found.Add("a rollback journal lies beside it (" + JournalPath(path) +
              "): a patch was interrupted; the launcher recovers it when it starts");
  }
  EpkArchive archive;
  if (!archive.OpenArchive(path, OpenMode::kRead)) {
    found.Add("can't be opened as an archive");
    return false;
  }
  CheckHeaderAndTable(archive, &found);
  CheckItemAreas(archive, &found);
  CheckItems(archive, &found);
  return found.count() == 0;
}

}  // namespace pack
