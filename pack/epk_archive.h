// EpkArchive: one open pack archive in memory: its header, its item records,
// lookups by path hash, child listings through an index by parent hash, and
// the names and full paths of items. Changes go through EpkWriter.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pack/epk_format.h"
#include "platform/file.h"

namespace pack {

enum class OpenMode {
  kRead,   // read-only access; a journal beside the archive is left alone
  kWrite,  // read-write access for EpkWriter; a journal is recovered first
};

class EpkArchive {
 public:
  EpkArchive();
  ~EpkArchive();
  EpkArchive(const EpkArchive&) = delete;
  EpkArchive& operator=(const EpkArchive&) = delete;

  // Opens the archive at `path` (a path of this system), closing any open
  // one first. A missing file gives false without a report (and creates
  // nothing). Damage is reported by key with the path and gives false:
  // "OpenFileFailed" (can't open, or a journal that can't be recovered),
  // "ReadEPKHeadFailed", "UnknowEPKFormat" (magic), "EPKSeekError" (table
  // offset 0 or past the end), "ReadEPKTableFailed" (the table doesn't fit
  // in the file or can't be read, or more records in use than it holds).
  // With kWrite, a journal beside the archive is first rolled back into it,
  // and a damaged archive is refused ("UnknowEPKFormat") before anything is
  // written: a table that isn't sorted, or records whose areas leave the
  // item region or overlap (see CheckAreas). Nothing
  // is allocated beyond what the file really holds.
  bool OpenArchive(const std::string& path, OpenMode mode = OpenMode::kRead);
  // Releases the file and every record; writes nothing. Always true.
  bool CloseArchive();
  bool is_open() const { return open_; }
  const std::string& path() const { return path_; }
  OpenMode mode() const { return mode_; }

  // The live record with `hash` (the newest of equal hashes; free records
  // are passed over): its record id, or -1. Ids stay valid while the
  // archive is open; in an archive opened for reading the id is the
  // record's index in the table.
  int FindItem(uint32_t hash) const;
  // The live files, or live directories, whose parent hash is `parent`, in
  // table order (a record whose own hash is 0 is nobody's child). Always
  // true.
  bool ListChildFiles(uint32_t parent, std::vector<uint32_t>* hashes) const;
  bool ListChildDirs(uint32_t parent, std::vector<uint32_t>* hashes) const;
  // The stored name of the live item `hash` (its last path component as
  // written). False for hash 0, a missing item, or a name that is damaged
  // (past the end of the file, empty, or without its terminating zero).
  bool ReadItemName(uint32_t hash, std::string* name) const;
  // The item's full backslash path, built from the names along its parent
  // chain; "" for hash 0. False when a name along the chain can't be read;
  // reports "TooLongFileName" when the path reaches 268 bytes (a cycle in
  // the parent chain ends there too).
  bool FullPath(uint32_t hash, std::string* out) const;

  // An archive opened for reading is mapped once as a whole (when the
  // system allows): its bytes, or null when it isn't mapped. Valid while
  // the archive stays open; item views point into it.
  const uint8_t* mapped() const { return whole_.data(); }
  // Gives the memory of a mapped range that has been read back to the
  // system (a no-op when not mapped).
  void ReleaseMapped(uint64_t offset, uint64_t length) const;

  const EpkHeader& header() const { return header_; }
  // Records by id; record_ids() of them exist (live and free).
  const ItemRecord& record(int id) const { return records_[static_cast<size_t>(id)]; }
  int record_ids() const { return static_cast<int>(records_.size()); }
  // Bytes of the file (as opened, grown by the writer's writes).
  uint64_t file_size() const { return file_size_; }
  platform::File& file() const { return file_; }

  // Table order of a record: by path hash, then by id (a record added later
  // lies after every older record with the same hash).
  uint64_t OrderKey(int id) const {
    return (uint64_t{records_[static_cast<size_t>(id)].path_hash} << 32) |
           static_cast<uint32_t>(id);
  }

 private:
  friend class EpkWriter;

  bool ReadHeaderAndTable();
  // The full path of directory `hash` ("" for 0) from the cache of a
  // read-only archive, built and kept on first use. False, without a
  // report, when a name can't be read, the chain is too deep or the path
  // too long: FullPath then walks the chain itself and reports.
  bool CachedDirPath(uint32_t hash, int depth, std::string* out) const;
  void BuildIndexes();
  // Ids of the children of `parent` that pass `keep`, in table order.
  template <typename Keep>
  void ListChildIds(uint32_t parent, Keep keep, std::vector<int>* ids) const;
  // For the writer: a new record (already filled) takes an id and joins the
  // indexes; its name is remembered so it needn't be read back.
  int AppendRecord(const ItemRecord& record, std::string name);
  // For the writer: `id` stopped being live.
  void ForgetLive(int id);

  bool open_ = false;
  OpenMode mode_ = OpenMode::kRead;
  std::string path_;
  mutable platform::File file_;
  uint64_t file_size_ = 0;
  EpkHeader header_{};
  // The records in use, by id: the table's first record-count records as
  // read, then the records added since (EpkWriter merges them by order).
  std::vector<ItemRecord> records_;
  uint32_t original_records_ = 0;
  // The table region exactly as read (capacity records), for writing back
  // only what changed.
  std::vector<uint8_t> original_table_;
  // hash -> newest live record id.
  std::unordered_map<uint32_t, int> live_by_hash_;
  // (parent hash, id) of every record live at open, sorted; and the
  // children added since, by parent.
  std::vector<std::pair<uint32_t, int>> children_;
  std::unordered_map<uint32_t, std::vector<int>> added_children_;
  // Names of added records, by id.
  std::unordered_map<int, std::string> added_names_;
  // Read-only archives: the whole file mapped once, and the full paths of
  // the directories looked at so far, by hash.
  platform::MappedView whole_;
  mutable std::unordered_map<uint32_t, std::string> dir_paths_;
};

}  // namespace pack
