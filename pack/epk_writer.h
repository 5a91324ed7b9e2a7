// EpkWriter: the changes a patch makes to one installed archive: growing its
// table, inserting records at their sorted place, finding space first-fit,
// freeing replaced items, making directory records and adding file items.
// Changes are shadow-paged: new items go only to space that was free when
// the writer began or past the old end of the file, never over the old
// table or a live item, and the new table goes to the new end (or to free
// space right behind the last item, the file then being cut). Until the
// header is written at Commit, the archive reads as its old version; the
// header write is the commit point. The rollback journal holds just the old
// header and size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/epk_archive.h"
#include "pack/epk_free_list.h"
#include "pack/epk_journal.h"

namespace pack {

class EpkWriter {
 public:
  // Works on `archive`, which must be open with OpenMode::kWrite (and whose
  // header is consistent: see CanWrite). Not owned; it outlives the writer.
  explicit EpkWriter(EpkArchive* archive);
  // Rolls back what was not committed.
  ~EpkWriter();
  EpkWriter(const EpkWriter&) = delete;
  EpkWriter& operator=(const EpkWriter&) = delete;

  // False when the archive's header is inconsistent (its file end is not
  // table offset + capacity * 48): such an archive is not changed.
  static bool CanWrite(const EpkArchive& archive);

  // Lets AllocSpace reuse the areas this writer freed (their old bytes are
  // saved in the journal first) before it grows the file: for a disk too
  // full for copy-on-write. The archive then no longer reads as its old
  // version before the commit, but a rollback still restores it. Call
  // before the first change.
  void SetReuseFreed(bool reuse) { reuse_freed_ = reuse; }

  // Makes room for one more record: grows the capacity by 5000 records
  // (the table by 240000 bytes) when record count + 1 reaches it. False
  // when the archive would pass 2 GiB.
  bool GrowTable();
  // Adds the filled `record` (its item's stored name is `name`) after every
  // record of equal hash, counting it in the record count (and live count
  // when live). Its id, or -1 when the table is full (record count at
  // capacity - 1).
  int InsertSlot(const ItemRecord& record, std::string name);
  // The data offset of a new area of `length` bytes: cut off the front of
  // the lowest area that was free when the writer began and
  // holds it, else placed past the old end of the file (after the areas
  // placed there before). An area freed by this writer is taken (first
  // fit; its old bytes are journaled) only with SetReuseFreed or when the
  // file would pass 2 GiB. -1 when none fits.
  int64_t AllocSpace(uint32_t length);
  // Frees the live record `id` and, for a directory, every live item below
  // it (flag 0x10, the area grows by the name, name length and parent 0,
  // live count - 1). The freed areas keep their bytes until the commit and
  // join the free list only then: AllocSpace doesn't hand them out (but at
  // the 2 GiB limit), so a rollback finds the old items intact. Always
  // true.
  bool FreeItem(int id);

  // The directory `name` (one component) below `parent`: its path hash. An
  // existing directory of that path is reused and nothing is written; an
  // existing file of that path is freed and replaced by the directory. A new
  // directory record carries the MD5 of its name and its name at its data
  // offset. -1 after a report ("TooLongFileName", "FindFreeEPKItemFailed")
  // or a write failure (failed() then tells).
  int64_t EnsureDirItem(std::string_view name, uint32_t parent);
  // Makes the directories of an inner path component by component, stopping
  // at the first component that holds a "."; the hash of the deepest one
  // made or found (0 when none), or -1 as EnsureDirItem.
  int64_t EnsureDirsOfPath(std::string_view inner);

  enum class AddResult {
    kAdded,      // the item was written
    kUnchanged,  // an identical item is there already: nothing written
    kSkipped,    // reported ("TooLongFileName", "FindFreeEPKItemFailed")
    kFailed,     // the archive can't take it (write failure, 2 GiB): stop
  };
  // Adds the file of `inner` (its last component names it) below `parent`,
  // copying `source` (a patch record) and its area `bytes` (stored data then
  // name, source.stored_length + source.name_length bytes). A live item of
  // the same path is freed first, unless it is identical in record and
  // bytes: then nothing changes, so applying a patch twice equals once.
  AddResult AddFileItem(std::string_view inner, uint32_t parent, const ItemRecord& source,
                        const uint8_t* bytes);

  // Writes bytes into the archive at `offset`, once the journal (created on
  // the first write) holds the old header and size. Original bytes that the
  // journal doesn't cover (the header, space free at the start, anything
  // past the old end) are saved and flushed first: a caller that writes
  // elsewhere than AllocSpace's areas still can't lose them. False on
  // failure.
  bool WriteBytes(uint64_t offset, const void* data, uint64_t length);

  // Places and writes the new table, flushes, writes the header (the
  // commit point), flushes, cuts the file to its new end and removes the
  // journal: from the header write on, the archive is in its new state.
  // The old table's area and the free space before it become one free
  // area (or are cut off). Ends the writer's work (reopen the archive for
  // more). True also when nothing changed.
  bool Commit();
  // Forgets every change and restores the archive from its journal, then
  // closes it. True when the archive is as it was before the writer began
  // (its free areas may hold other bytes: nothing reads them).
  bool Rollback();

  bool changed() const { return dirty_; }
  // True after a write to the archive or its journal failed.
  bool failed() const { return failed_; }
  // The system's code of the failed call that made the writer fail (read
  // right at that call), 0 when none did (the 2 GiB limit).
  int system_code() const { return system_code_; }
  // The areas AllocSpace may hand out; after Commit, also the areas freed
  // by this writer.
  const FreeList& free_list() const { return free_; }

 private:
  // Records the system code of the call that just failed; false.
  bool SystemCallFailed();
  void MergeFreeAreas();
  bool EnsureJournal();
  bool WriteNow(uint64_t offset, const void* data, uint64_t length);
  bool Identical(int id, uint32_t parent, const ItemRecord& source, const uint8_t* bytes);
  uint64_t TableBytes() const { return uint64_t{header_.capacity} * kRecordBytes; }
  // Chooses the new table's place and turns the space behind the last item
  // into one free area (or cuts it off); false when the table can't grow.
  bool PlaceTable();
  std::vector<uint8_t> BuildTable() const;
  bool WriteTable();
  bool WriteHeader();
  bool SyncArchive();
  bool CutToFileEnd();

  EpkArchive* archive_;
  EpkHeader& header_;
  std::vector<ItemRecord>& records_;
  FreeList free_;
  EpkJournal journal_;
  EpkHeader original_header_{};
  uint64_t original_size_ = 0;
  // Where the next area past the old end goes: the old file end at first.
  uint64_t append_at_ = 0;
  // Areas (offset, length) free when the writer began: they hold nothing to
  // restore. And the records freed since, whose areas wait for the commit
  // (as a list of ids, and as a free list for the 2 GiB limit).
  std::vector<std::pair<uint32_t, uint32_t>> free_at_start_;
  std::vector<int> freed_;
  FreeList freed_now_;
  bool reuse_freed_ = false;
  bool dirty_ = false;
  bool failed_ = false;
  int system_code_ = 0;
  bool done_ = false;
};

}  // namespace pack
