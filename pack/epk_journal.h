// The rollback journal of an archive being changed: "<archive>-journal"
// holds the archive's original header and size, flushed before the first
// write to the archive, and a closing mark that tells a complete journal
// from one torn by a crash. New bytes never land on the original table or
// on a live item, so that is all a rollback needs; only a writer that
// reuses space it freed itself saves those item bytes too, before it
// overwrites them. Removing the journal after the commit ends the change.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pack/epk_format.h"
#include "platform/file.h"

namespace pack {

// "<archive path>-journal".
std::string JournalPath(const std::string& archive_path);
// True when a journal file lies beside the archive.
bool JournalExists(const std::string& archive_path);

enum class RecoverResult {
  kNoJournal,  // nothing to do
  kRecovered,  // the archive was rolled back to its state before the change
  kDiscarded,  // the journal was removed; the archive, which reads
               // consistently, stays as it is (the change was committed,
               // or the journal was torn or damaged and not needed)
  kFailed,     // the journal stays and the archive is left untouched: it
               // must not be used (the caller reports it by name)
};

// Recovers the archive at `archive_path` from its journal, if there is one,
// never making it worse:
// - a complete journal whose saved table still matches the archive rolls
//   it back (saved bytes written back, the file cut to its original size,
//   flushed, the journal removed), unless the archive carries a new header
//   and reads consistently: the commit happened, and the journal is only
//   removed (bytes past the file end, if any, stay for the next writer);
// - a journal that doesn't check out (torn, damaged, cut short, another
//   archive's) is never applied: it is removed when the archive reads
//   consistently as it is and the journal can't have held saved item
//   bytes; otherwise both are left as they are (kFailed).
// Journals of the previous version (header and segments) are rolled back
// when the archive they restore reads consistently. Safe to run again after
// a crash during recovery. No reports; the caller decides.
RecoverResult RecoverArchive(const std::string& archive_path);

// The journal of one archive while it is changed. Single-threaded.
class EpkJournal {
 public:
  EpkJournal() = default;
  EpkJournal(const EpkJournal&) = delete;
  EpkJournal& operator=(const EpkJournal&) = delete;

  // Creates the journal of the archive at `archive_path`: its original
  // `header`, `original_size`, the CRC-32 of its table region as it is
  // (`table_crc`, over table offset to table offset + capacity * 48) and
  // closed by the mark; flushes it and its folder. False (nothing changed in
  // the archive yet, no journal left) on failure.
  bool Begin(const std::string& archive_path, const EpkHeader& header, uint64_t original_size,
             uint32_t table_crc);
  bool active() const { return journal_.valid(); }
  // Marks original bytes that hold nothing worth restoring (areas that were
  // free when the change began): writes over them need no saving.
  void MarkUnused(uint64_t offset, uint64_t length);
  // True when writing [offset, offset + length) would overwrite original
  // bytes that are not saved yet.
  bool NeedsSaving(uint64_t offset, uint64_t length) const;
  // Appends the unsaved original bytes of [offset, offset + length) read
  // from `archive`, without flushing them (the first time, the journal's
  // header is flagged as holding item bytes and flushed). False on a read
  // or write failure.
  bool Save(platform::File& archive, uint64_t offset, uint64_t length);
  // Flushes what Save appended; the archive may be overwritten afterwards.
  bool Flush();
  // Removes the journal once the archive's new state is flushed.
  bool Finish();
  // Closes the journal file without removing it (before a rollback).
  void Abandon();

 private:
  bool AppendSegment(platform::File& archive, uint64_t offset, uint64_t length);
  bool FlagItemsSaved();
  // Adds [start, end) to saved_, merged with its neighbours.
  void Cover(uint64_t start, uint64_t end);

  std::string path_;
  std::string folder_;
  platform::File journal_;
  uint64_t original_size_ = 0;
  uint8_t head_[24] = {};
  bool items_flagged_ = false;
  // Ranges of the original file that are saved or unused, start -> end,
  // merged.
  std::map<uint64_t, uint64_t> saved_;
};

namespace journal_internal {
// The folder of a path of this system ("." when it has none).
std::string FolderOf(const std::string& path);
}  // namespace journal_internal

}  // namespace pack
