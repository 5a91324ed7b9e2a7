// The rollback journal of an archive being changed: before a byte of the
// archive as it was is overwritten, the original is saved in
// "<archive>-journal" and flushed. Rolling the journal back restores every
// saved byte and the original size; removing it commits the change.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/file.h"

namespace pack {

// "<archive path>-journal".
std::string JournalPath(const std::string& archive_path);
// True when a journal file lies beside the archive.
bool JournalExists(const std::string& archive_path);

enum class RecoverResult {
  kNoJournal,  // nothing to do
  kRecovered,  // the archive was restored and the journal removed
  kDiscarded,  // the journal was torn before the archive was touched: removed
  kFailed,     // the journal stays; the archive must not be used
};

// Restores the archive at `archive_path` from its journal, if there is one:
// writes back every saved original byte, cuts the file to its original size,
// flushes it, and removes the journal. Safe to run again after a crash
// during recovery. Journals that saved item bytes too (not only header and
// table) are restored the same way. No reports; the caller decides.
RecoverResult RecoverArchive(const std::string& archive_path);

// The journal of one archive while it is changed. Single-threaded.
class EpkJournal {
 public:
  EpkJournal() = default;
  EpkJournal(const EpkJournal&) = delete;
  EpkJournal& operator=(const EpkJournal&) = delete;

  // Creates the journal holding the archive's original size and the bytes of
  // [0, header_bytes) and [table_offset, original_size), and flushes it and
  // its folder. False (nothing changed in the archive yet) on failure.
  bool Begin(const std::string& archive_path, platform::File& archive, uint64_t original_size,
             uint32_t header_bytes, uint64_t table_offset);
  bool active() const { return journal_.valid(); }
  // Marks original bytes that hold nothing worth restoring (areas that were
  // free when the change began): writes over them need no saving.
  void MarkUnused(uint64_t offset, uint64_t length);
  // True when writing [offset, offset + length) would overwrite original
  // bytes that are not saved yet.
  bool NeedsSaving(uint64_t offset, uint64_t length) const;
  // Appends the unsaved original bytes of [offset, offset + length) read
  // from `archive`, without flushing. False on a read or write failure.
  bool Save(platform::File& archive, uint64_t offset, uint64_t length);
  // Flushes what Save appended; the archive may be overwritten afterwards.
  bool Flush();
  // Removes the journal once the archive's new state is flushed: the commit.
  bool Finish();
  // Closes the journal file without removing it (before a rollback).
  void Abandon();

 private:
  bool AppendSegment(platform::File& archive, uint64_t offset, uint64_t length);
  // Adds [start, end) to saved_, merged with its neighbours.
  void Cover(uint64_t start, uint64_t end);

  std::string path_;
  std::string folder_;
  platform::File journal_;
  uint64_t original_size_ = 0;
  // Ranges of the original file that are saved or unused, start -> end,
  // merged.
  std::map<uint64_t, uint64_t> saved_;
};

}  // namespace pack
