// Recovery from the journal beside an archive: an interrupted change rolls
// back, a committed one stays, and a journal that is torn, damaged, cut
// short or another archive's never makes the archive worse: the outcome is
// the old (or committed) version or a refusal that leaves both files as
// they are. Journals of the previous form still roll back.
#include "pack/epk_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/crc32.h"
#include "pack/epk_archive.h"
#include "pack/epk_areas.h"
#include "pack/epk_item_view.h"
#include "pack/epk_journal_scan.h"
#include "pack/epk_writer.h"
#include "platform/file.h"
#include "tests/pack/pack_fixture.h"

namespace {

using pack::RecoverResult;
using pack_test::BuildArchive;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

std::map<std::string, std::string> Contents(const std::string& path) {
  return pack_test::ArchiveContents(path);
}

bool ReadsConsistently(const std::string& path) {
  platform::File file =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  auto read = [&](uint64_t at, void* buffer, size_t length) {
    return file.ReadAt(at, buffer, length) == static_cast<int64_t>(length);
  };
  return file.valid() && pack::LayoutChecksOut(read, static_cast<uint64_t>(file.Size()));
}

// A patch record and its stored area for `name`.
struct Source {
  pack::ItemRecord record{};
  std::string area;
  Source(const std::string& name, const std::string& contents) {
    record.flags = pack::kFlagUsed;
    record.method = 1;
    record.stored_length = record.unpacked_length = static_cast<uint32_t>(contents.size());
    record.name_length = static_cast<uint16_t>(name.size() + 1);
    area = contents + name + std::string(1, '\0');
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(area.data()); }
};

class JournalRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = BuildArchive(dir_.Sub("w.epk"),
                         {{"a.txt", std::string(300, 'a')}, {"d\\b.txt", std::string(200, 'b')}});
    before_ = ReadFileOrEmpty(path_);
    old_ = Contents(path_);
  }
  // Runs a change that replaces a.txt and adds c.txt, and keeps the files
  // as a crash would leave them: before the commit, or after it with the
  // journal not yet removed. `reuse` makes the writer overwrite the area it
  // frees (the journal then holds item bytes).
  void Interrupt(bool committed, bool reuse = false) {
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(path_, pack::OpenMode::kWrite));
    pack::EpkWriter writer(&archive);
    writer.SetReuseFreed(reuse);
    Source a("a.txt", std::string(250, 'A'));
    Source c("c.txt", "new");
    ASSERT_EQ(writer.AddFileItem("a.txt", 0, a.record, a.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    ASSERT_EQ(writer.AddFileItem("c.txt", 0, c.record, c.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    journal_ = ReadFileOrEmpty(pack::JournalPath(path_));
    if (committed) {
      ASSERT_TRUE(writer.Commit());
      new_ = Contents(path_);
    }
    archive_ = ReadFileOrEmpty(path_);
    writer.Rollback();
    Restore(journal_);
  }
  void Restore(const std::string& journal) {
    dir_.WriteFile("w.epk", archive_);
    dir_.WriteFile("w.epk-journal", journal);
  }

  pack_test::ReportRecorder recorder_;
  TempDir dir_;
  std::string path_, before_, archive_, journal_;
  std::map<std::string, std::string> old_, new_;
};

TEST_F(JournalRecoveryTest, AnInterruptedChangeReadsOldAndRollsBackACommittedOneStays) {
  Interrupt(false);
  // Before the commit the archive reads as its old version, recovery or not.
  EXPECT_EQ(Contents(path_), old_);
  EXPECT_EQ(pack::RecoverArchive(path_), RecoverResult::kRecovered);
  EXPECT_TRUE(ReadFileOrEmpty(path_) == before_);
  EXPECT_FALSE(pack::JournalExists(path_));

  Interrupt(true);
  EXPECT_EQ(Contents(path_), new_);
  EXPECT_NE(new_, old_);
  EXPECT_EQ(pack::RecoverArchive(path_), RecoverResult::kDiscarded);
  EXPECT_TRUE(ReadFileOrEmpty(path_) == archive_);
  EXPECT_FALSE(pack::JournalExists(path_));
}

TEST_F(JournalRecoveryTest, ADamagedJournalNeverMakesTheArchiveWorse) {
  std::string other_dir = dir_.Sub("other");
  platform::MakeDirectory(other_dir);
  std::string other = BuildArchive(other_dir + "/o.epk", {{"o.txt", std::string(900, 'o')}});
  std::string other_journal;
  {
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(other, pack::OpenMode::kWrite));
    pack::EpkWriter writer(&archive);
    Source o("o.txt", "changed");
    ASSERT_EQ(writer.AddFileItem("o.txt", 0, o.record, o.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    other_journal = ReadFileOrEmpty(pack::JournalPath(other));
  }
  auto flip = [](size_t at) {
    return [at](std::string j) {
      if (at < j.size()) j[at] = static_cast<char>(j[at] ^ 0x20);
      return j;
    };
  };
  auto cut = [](size_t n) { return [n](std::string j) { return j.substr(0, n); }; };
  struct Case {
    const char* name;
    std::function<std::string(std::string)> damage;
  };
  const Case cases[] = {
      {"journal header", flip(9)},
      {"saved archive header", flip(24 + 16 + 10)},
      {"segment head", flip(24 + 3)},
      {"closing mark", flip(104 + 1)},
      {"saved table's CRC", flip(104 + 5)},
      {"mark CRC", flip(104 + 13)},
      {"cut in the header", cut(20)},
      {"cut before the mark", cut(100)},
      {"empty", cut(0)},
      {"another archive's", [&](std::string) { return other_journal; }},
  };
  for (bool committed : {false, true}) {
    Interrupt(committed);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (committed ? ", after the commit" : ", before it"));
      Restore(c.damage(journal_));
      RecoverResult result = pack::RecoverArchive(path_);
      // Never applied: the archive keeps every byte, reads as the version
      // it had, and the journal goes.
      EXPECT_EQ(result, RecoverResult::kDiscarded);
      EXPECT_TRUE(ReadFileOrEmpty(path_) == archive_);
      EXPECT_EQ(Contents(path_), committed ? new_ : old_);
      EXPECT_FALSE(pack::JournalExists(path_));
    }
  }
}

TEST_F(JournalRecoveryTest, ADamagedJournalBesideADamagedArchiveIsRefusedAndLeftAlone) {
  Interrupt(false);
  std::string damaged_archive = archive_;
  damaged_archive[8] = '\x7F';  // the table offset
  std::string damaged_journal = journal_;
  damaged_journal[24 + 16 + 10] ^= 1;
  archive_ = damaged_archive;
  Restore(damaged_journal);
  EXPECT_EQ(pack::RecoverArchive(path_), RecoverResult::kFailed);
  EXPECT_TRUE(ReadFileOrEmpty(path_) == damaged_archive);
  EXPECT_TRUE(ReadFileOrEmpty(pack::JournalPath(path_)) == damaged_journal);
  // Opening for writing refuses it by name.
  pack::EpkArchive archive;
  EXPECT_FALSE(archive.OpenArchive(path_, pack::OpenMode::kWrite));
  ASSERT_FALSE(recorder_.Keys().empty());
  EXPECT_EQ(recorder_.Keys().back(), "OpenFileFailed");
}

TEST_F(JournalRecoveryTest, AJournalHoldingItemBytesRollsBackAndIsNeverDroppedWhenDamaged) {
  // The writer reused the area it freed: the old item's bytes are only in
  // the journal, so a damaged journal is refused though the archive's
  // structure reads consistently.
  Interrupt(false, true);
  EXPECT_NE(Contents(path_), old_);
  EXPECT_TRUE(ReadsConsistently(path_));
  // Inside the first saved item bytes, with more saved after them: damage,
  // not a tear (a torn segment is the last thing in the journal).
  std::string damaged = journal_;
  ASSERT_GT(damaged.size(), 120u + 16 + 256 + 16);
  damaged[120 + 16 + 5] ^= 1;
  Restore(damaged);
  EXPECT_EQ(pack::RecoverArchive(path_), RecoverResult::kFailed);
  EXPECT_TRUE(ReadFileOrEmpty(path_) == archive_);
  Restore(journal_);
  EXPECT_EQ(pack::RecoverArchive(path_), RecoverResult::kRecovered);
  EXPECT_TRUE(ReadFileOrEmpty(path_) == before_);
}

// A journal of the previous form: header, then segments of the archive's
// original bytes at `ranges`.
std::string PreviousFormJournal(const std::string& original,
                                std::initializer_list<std::pair<uint64_t, uint64_t>> ranges) {
  std::string j = "EPKJRNL1";
  uint64_t size = original.size();
  j.append(reinterpret_cast<const char*>(&size), 8);
  j.append(4, '\0');
  uint32_t crc = core::Crc32(j.data(), 20);
  j.append(reinterpret_cast<const char*>(&crc), 4);
  for (auto [offset, length] : ranges) {
    std::string head(reinterpret_cast<const char*>(&offset), 8);
    uint32_t n = static_cast<uint32_t>(length);
    head.append(reinterpret_cast<const char*>(&n), 4);
    std::string bytes = original.substr(offset, length);
    uint32_t c = core::Crc32Update(core::Crc32(head.data(), 12), bytes.data(), bytes.size());
    head.append(reinterpret_cast<const char*>(&c), 4);
    j += head + bytes;
  }
  return j;
}

TEST_F(JournalRecoveryTest, JournalsOfThePreviousFormRollBackUnlessTheResultIsDamaged) {
  pack::EpkHeader h = pack_test::ReadHeader(before_);
  uint64_t a_at = pack_test::RecordAt(before_, pack_test::IndexOf(before_, pack::PathHash("a.txt")))
                      .data_offset;
  std::string journal = PreviousFormJournal(
      before_, {{0, 64}, {h.table_offset, before_.size() - h.table_offset}, {a_at, 300}});
  // What the previous version's writer left: items over the table and over
  // a freed item, a changed header, bytes past the end.
  std::string changed = before_;
  changed.replace(h.table_offset, 300, std::string(300, 'x'));
  changed.replace(a_at, 300, std::string(300, 'y'));
  changed.replace(8, 8, std::string(8, 'z'));
  changed += std::string(500, 'p');
  struct Case {
    const char* name;
    std::string journal;
    RecoverResult want;
  };
  std::string torn = journal + std::string(16, '\x01') + "half a segment";
  std::string bad_table = journal;
  bad_table[24 + 16 + 64 + 16 + 7] ^= 1;  // inside the saved table
  const Case cases[] = {{"intact", journal, RecoverResult::kRecovered},
                        {"torn last segment", torn, RecoverResult::kRecovered},
                        {"damaged table segment", bad_table, RecoverResult::kFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archive_ = changed;
    Restore(c.journal);
    EXPECT_EQ(pack::RecoverArchive(path_), c.want);
    if (c.want == RecoverResult::kRecovered) {
      EXPECT_TRUE(ReadFileOrEmpty(path_) == before_);
    } else {
      EXPECT_TRUE(ReadFileOrEmpty(path_) == changed);
      EXPECT_TRUE(pack::JournalExists(path_));
    }
  }
}

}  // namespace

namespace {

TEST_F(JournalRecoveryTest, EveryJournaledArchiveOfAnInstallationIsRecoveredOrNamed) {
  // w.epk interrupted at the top, a copy of it deeper down with a journal
  // that can't be applied beside a damaged archive, and a stray journal
  // without an archive.
  Interrupt(false);
  std::string deep = dir_.Sub("data/maps");
  ASSERT_TRUE(platform::MakeDirectory(dir_.Sub("data")) && platform::MakeDirectory(deep));
  std::string damaged = archive_;
  damaged[8] = '\x7F';
  dir_.WriteFile("data/maps/M.EPK", damaged);
  dir_.WriteFile("data/maps/M.EPK-journal", journal_.substr(0, 50));
  dir_.WriteFile("data/gone.epk-journal", journal_);
  std::vector<std::string> refused = pack::RecoverJournaledArchives(dir_.path());
  EXPECT_TRUE(ReadFileOrEmpty(path_) == before_);
  EXPECT_FALSE(pack::JournalExists(path_));
  std::string refused_path = platform::JoinPath(
      platform::JoinPath(platform::JoinPath(dir_.path(), "data"), "maps"), "M.EPK");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], refused_path);
  EXPECT_TRUE(ReadFileOrEmpty(refused_path) == damaged);
  EXPECT_TRUE(pack::JournalExists(refused_path));
  ASSERT_FALSE(recorder_.reports.empty());
  EXPECT_EQ(recorder_.reports.back(), "OpenFileFailed " + refused_path);
  EXPECT_TRUE(platform::IsRegularFile(dir_.Sub("data/gone.epk-journal")));
}

}  // namespace
