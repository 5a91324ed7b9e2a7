// Changing an archive in place: replacing and adding items, space reuse,
// table growth, directory records, the all-or-nothing commit, and the
// rollback of a journal found beside an archive.
#include "pack/epk_writer.h"

#include <gtest/gtest.h>

#include "pack/epk_item_view.h"
#include "pack/epk_journal.h"
#include "pack/epk_verify.h"
#include "pack/md5.h"
#include "platform/file.h"
#include "tests/pack/pack_fixture.h"

namespace {

using pack_test::BuildArchive;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// A patch record and its area for a stored file named `name`.
struct Source {
  pack::ItemRecord record{};
  std::string area;
  Source(const std::string& name, const std::string& contents) {
    record.flags = pack::kFlagUsed;
    record.method = 1;
    record.stored_length = record.unpacked_length = static_cast<uint32_t>(contents.size());
    record.name_length = static_cast<uint16_t>(name.size() + 1);
    record.word24 = 7;
    record.digest[0] = 0xAB;
    area = contents + name + std::string(1, '\0');
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(area.data()); }
};

// The live record of `hash` in the archive image `bytes`.
pack::ItemRecord LiveRecord(const std::string& bytes, uint32_t hash) {
  for (uint32_t i = 0; i < pack_test::ReadHeader(bytes).record_count; ++i) {
    pack::ItemRecord r = pack_test::RecordAt(bytes, i);
    if (r.path_hash == hash && pack::IsLive(r)) return r;
  }
  ADD_FAILURE() << "no live record";
  return {};
}

class EpkWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = BuildArchive(dir_.Sub("t.epk"), {{"data\\old.txt", std::string(100, 'o')},
                                             {"data\\keep.txt", "keep"},
                                             {"ui\\v1\\deep.txt", "deep"}});
  }
  // Opens for writing, runs `work`, commits; the archive must verify after.
  template <typename Work>
  void Change(Work work) {
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(path_, pack::OpenMode::kWrite));
    ASSERT_TRUE(pack::EpkWriter::CanWrite(archive));
    pack::EpkWriter writer(&archive);
    work(archive, writer);
    ASSERT_TRUE(writer.Commit());
    archive.CloseArchive();
    std::vector<std::string> problems;
    EXPECT_TRUE(pack::VerifyArchive(path_, &problems)) << ::testing::PrintToString(problems);
    EXPECT_FALSE(platform::PathMatchExists(path_ + "-journal"));
  }

  pack_test::ReportRecorder recorder_;
  TempDir dir_;
  std::string path_;
};

TEST_F(EpkWriterTest, AReplacedAreaIsReusedOnlyByTheNextWriterLowestFirst) {
  std::string before = ReadFileOrEmpty(path_);
  pack::EpkHeader h0 = pack_test::ReadHeader(before);
  uint32_t key = pack::PathHash("data\\old.txt");
  pack::ItemRecord old = pack_test::RecordAt(before, pack_test::IndexOf(before, key));
  uint32_t old_area = old.stored_length + old.name_length;
  Source first("old.txt", std::string(50, 'n'));
  Source second("old.txt", std::string(40, 's'));
  Change([&](pack::EpkArchive&, pack::EpkWriter& w) {
    EXPECT_EQ(w.AddFileItem("old.txt", pack::PathHash("data"), first.record, first.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    // The freed area would fit a second item, but stays untouched until the
    // commit: the new bytes go past the old end of the file.
    Source other("other.txt", "o");
    EXPECT_EQ(w.AddFileItem("other.txt", 0, other.record, other.bytes()),
              pack::EpkWriter::AddResult::kAdded);
  });
  std::string after = ReadFileOrEmpty(path_);
  int index = pack_test::IndexOf(after, key);
  pack::ItemRecord freed = pack_test::RecordAt(after, index);
  pack::ItemRecord fresh = LiveRecord(after, key);
  EXPECT_EQ(freed.flags, pack::kFlagUsed | pack::kFlagFree);
  EXPECT_EQ(freed.name_length, 0);
  EXPECT_EQ(freed.parent_hash, 0u);
  EXPECT_EQ(freed.data_offset, old.data_offset);
  EXPECT_EQ(freed.stored_length, old_area);
  EXPECT_EQ(after.substr(old.data_offset, old_area), before.substr(old.data_offset, old_area));
  EXPECT_EQ(fresh.path_hash, key);
  EXPECT_EQ(fresh.data_offset, h0.file_end);
  EXPECT_EQ(fresh.word24, 7u);
  EXPECT_EQ(fresh.digest[0], 0xAB);
  EXPECT_EQ(after.substr(fresh.data_offset, first.area.size()), first.area);
  EXPECT_EQ(pack_test::ReadHeader(after).live_count, h0.live_count + 1);

  // The next writer takes the front of the lowest area that was free when
  // it began: the one freed above.
  Change([&](pack::EpkArchive&, pack::EpkWriter& w) {
    EXPECT_EQ(w.AddFileItem("old.txt", pack::PathHash("data"), second.record, second.bytes()),
              pack::EpkWriter::AddResult::kAdded);
  });
  std::string again = ReadFileOrEmpty(path_);
  pack::ItemRecord newest = LiveRecord(again, key);
  EXPECT_EQ(newest.data_offset, old.data_offset);
  EXPECT_EQ(again.substr(newest.data_offset, second.area.size()), second.area);
  // The rest of the area stays free.
  bool rest_free = false;
  for (uint32_t i = 0; i < pack_test::ReadHeader(again).record_count; ++i) {
    pack::ItemRecord r = pack_test::RecordAt(again, i);
    rest_free |= (r.flags & pack::kFlagFree) && r.path_hash == key &&
                 r.data_offset == old.data_offset + second.area.size() &&
                 r.stored_length == old_area - second.area.size();
  }
  EXPECT_TRUE(rest_free);
  // The area freed by this writer keeps the first replacement's bytes.
  EXPECT_EQ(again.substr(fresh.data_offset, first.area.size()), first.area);
}

TEST_F(EpkWriterTest, ALargerItemGoesPastTheOldEndAndTheOldTableBecomesFree) {
  std::string before = ReadFileOrEmpty(path_);
  pack::EpkHeader h0 = pack_test::ReadHeader(before);
  Source big("new.bin", std::string(1000, 'b'));
  Change([&](pack::EpkArchive&, pack::EpkWriter& w) {
    EXPECT_EQ(w.AddFileItem("new.bin", 0, big.record, big.bytes()),
              pack::EpkWriter::AddResult::kAdded);
  });
  std::string after = ReadFileOrEmpty(path_);
  pack::EpkHeader h = pack_test::ReadHeader(after);
  pack::ItemRecord r =
      pack_test::RecordAt(after, pack_test::IndexOf(after, pack::PathHash("new.bin")));
  EXPECT_EQ(r.data_offset, h0.file_end);
  EXPECT_EQ(h.table_offset, h0.file_end + big.area.size());
  EXPECT_EQ(h.file_end, h.table_offset + h.capacity * pack::kRecordBytes);
  EXPECT_EQ(h.live_count, h0.live_count + 1);
  // One more record: the free area where the old table was.
  EXPECT_EQ(h.record_count, h0.record_count + 2);
  pack::ItemRecord freed = pack_test::RecordAt(after, 0);
  EXPECT_EQ(freed.flags, pack::kFlagUsed | pack::kFlagFree);
  EXPECT_EQ(freed.data_offset + freed.stored_length, h0.file_end);
  EXPECT_LE(freed.data_offset, h0.table_offset);
}

TEST_F(EpkWriterTest, AFullTableGrowsByOneStep) {
  // Shrink the table to record count + 1 records: the next item needs more.
  std::string bytes = ReadFileOrEmpty(path_);
  pack::EpkHeader h = pack_test::ReadHeader(bytes);
  h.capacity = h.record_count + 1;
  h.file_end = h.table_offset + h.capacity * 48;
  pack_test::PutHeader(&bytes, h);
  bytes.resize(h.file_end);
  dir_.WriteFile("t.epk", bytes);
  Source item("n.txt", "n");
  Change([&](pack::EpkArchive&, pack::EpkWriter& w) {
    EXPECT_EQ(w.AddFileItem("n.txt", 0, item.record, item.bytes()),
              pack::EpkWriter::AddResult::kAdded);
  });
  pack::EpkHeader grown = pack_test::ReadHeader(ReadFileOrEmpty(path_));
  EXPECT_EQ(grown.capacity, h.capacity + 5000);
  EXPECT_EQ(grown.table_offset, h.file_end + item.area.size());
}

TEST_F(EpkWriterTest, DirectoryRecords) {
  int64_t made = -1, again = -1, dots = -1;
  Change([&](pack::EpkArchive&, pack::EpkWriter& w) {
    // An existing directory is reused without any change.
    EXPECT_EQ(w.EnsureDirItem("data", 0), pack::PathHash("data"));
    EXPECT_FALSE(w.changed());
    made = w.EnsureDirItem("Maps", pack::PathHash("data"));
    again = w.EnsureDirItem("maps", pack::PathHash("data"));
    dots = w.EnsureDirsOfPath("gui\\v1.2\\x");
  });
  EXPECT_EQ(made, pack::PathHash("data\\maps"));
  EXPECT_EQ(again, made);
  EXPECT_EQ(dots, pack::PathHash("gui"));
  std::string after = ReadFileOrEmpty(path_);
  EXPECT_EQ(pack_test::IndexOf(after, pack::PathHash("gui\\v1.2")), -1);
  pack::ItemRecord r = pack_test::RecordAt(after, pack_test::IndexOf(after, made));
  EXPECT_EQ(r.flags, pack::kFlagUsed | pack::kFlagDirectory);
  EXPECT_EQ(r.method, 0);
  EXPECT_EQ(after.substr(r.data_offset, r.name_length), std::string("Maps\0", 5));
  uint8_t digest[16];
  pack::Md5 md5;
  md5.Update("Maps", 4);
  md5.Final(digest);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.digest), 16),
            std::string(reinterpret_cast<char*>(digest), 16));
}

TEST_F(EpkWriterTest, AFileReplacingADirectoryFreesEverythingBelowIt) {
  Source file("ui", "now a file");
  Change([&](pack::EpkArchive& a, pack::EpkWriter& w) {
    EXPECT_EQ(w.AddFileItem("ui", 0, file.record, file.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    EXPECT_EQ(a.FindItem(pack::PathHash("ui\\v1")), -1);
    EXPECT_EQ(a.FindItem(pack::PathHash("ui\\v1\\deep.txt")), -1);
  });
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(path_));
  // data and its two files, and the new file; ui, ui\v1 and deep.txt are gone.
  EXPECT_EQ(archive.header().live_count, 4u);
}

TEST_F(EpkWriterTest, AnIdenticalItemChangesNothing) {
  std::string before = ReadFileOrEmpty(path_);
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(path_));
  int id = archive.FindItem(pack::PathHash("data\\keep.txt"));
  auto view = pack::OpenItem(archive, id, 0, true);
  ASSERT_TRUE(view);
  pack::ItemRecord source = view->record();
  std::string area(reinterpret_cast<const char*>(view->data()), view->available());
  view.reset();
  archive.CloseArchive();
  Change([&](pack::EpkArchive&, pack::EpkWriter& w) {
    EXPECT_EQ(w.AddFileItem("keep.txt", pack::PathHash("data"), source,
                            reinterpret_cast<const uint8_t*>(area.data())),
              pack::EpkWriter::AddResult::kUnchanged);
  });
  EXPECT_EQ(ReadFileOrEmpty(path_), before);
}

TEST_F(EpkWriterTest, UncommittedChangesAreRolledBack) {
  std::string before = ReadFileOrEmpty(path_);
  {
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(path_, pack::OpenMode::kWrite));
    pack::EpkWriter writer(&archive);
    Source a("old.txt", std::string(30, 'x'));
    Source b("b.bin", std::string(5000, 'y'));
    ASSERT_EQ(writer.AddFileItem("old.txt", pack::PathHash("data"), a.record, a.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    ASSERT_EQ(writer.AddFileItem("b.bin", 0, b.record, b.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    std::string during = ReadFileOrEmpty(path_);
    EXPECT_GT(during.size(), before.size());
    // Until the commit the file holds its old version byte for byte, with
    // the new bytes behind it.
    EXPECT_TRUE(during.substr(0, before.size()) == before);
    EXPECT_TRUE(platform::PathMatchExists(path_ + "-journal"));
  }
  EXPECT_EQ(ReadFileOrEmpty(path_), before);
  EXPECT_FALSE(platform::PathMatchExists(path_ + "-journal"));
}

}  // namespace

TEST(EpkWriterLargeTest, ALargeReplacementJournalsNoItemBytesAndRollsBack) {
  // The old item stays where it is and the new one goes behind the file's
  // old end: the journal holds the old header and size, nothing else.
  pack_test::ReportRecorder recorder;
  TempDir dir;
  std::string big(4u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 24);
  std::string path = BuildArchive(dir.Sub("big.epk"), {{"big.bin", big}, {"small.txt", "s"}});
  std::string before = ReadFileOrEmpty(path);
  pack::EpkHeader h0 = pack_test::ReadHeader(before);
  Source replacement("big.bin", std::string(big.size(), 'r'));
  auto stage = [&](pack::EpkWriter& writer, const Source& item) {
    EXPECT_EQ(writer.AddFileItem("big.bin", 0, item.record, item.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    return ReadFileOrEmpty(path + "-journal").size();
  };
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(path, pack::OpenMode::kWrite));
    pack::EpkWriter writer(&archive);
    EXPECT_LT(stage(writer, replacement), 256u);
    if (!commit) {
      EXPECT_TRUE(writer.Rollback());
      EXPECT_TRUE(ReadFileOrEmpty(path) == before);
      continue;
    }
    ASSERT_TRUE(writer.Commit());
    archive.CloseArchive();
    std::vector<std::string> problems;
    EXPECT_TRUE(pack::VerifyArchive(path, &problems)) << ::testing::PrintToString(problems);
    std::string after = ReadFileOrEmpty(path);
    int index = pack_test::IndexOf(after, pack::PathHash("big.bin"));
    pack::ItemRecord old = pack_test::RecordAt(after, index);
    pack::ItemRecord r = LiveRecord(after, pack::PathHash("big.bin"));
    EXPECT_TRUE(after.substr(old.data_offset, big.size()) == big);
    EXPECT_EQ(r.data_offset, h0.file_end);
    EXPECT_TRUE(after.substr(r.data_offset, replacement.area.size()) == replacement.area);
  }
  // The next replacement goes into the old item's area, now free: space
  // that held nothing live when the writer began needs no journal either.
  std::string committed = ReadFileOrEmpty(path);
  Source again("big.bin", std::string(big.size(), 'q'));
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(path, pack::OpenMode::kWrite));
  pack::EpkWriter writer(&archive);
  EXPECT_LT(stage(writer, again), 256u);
  ASSERT_TRUE(writer.Commit());
  archive.CloseArchive();
  std::string last = ReadFileOrEmpty(path);
  // Only the new table is added: the item took free space.
  EXPECT_LE(last.size(), committed.size() + uint64_t{h0.capacity} * pack::kRecordBytes);
  pack::ItemRecord r = LiveRecord(last, pack::PathHash("big.bin"));
  EXPECT_EQ(r.data_offset,
            pack_test::RecordAt(before, pack_test::IndexOf(before, pack::PathHash("big.bin")))
                .data_offset);
  EXPECT_TRUE(last.substr(r.data_offset, again.area.size()) == again.area);
  EXPECT_FALSE(platform::PathMatchExists(path + "-journal"));
}

TEST(EpkWriterLimitTest, AtTwoGibAReplacementTakesTheAreaItFreedUnderTheJournal) {
  // An archive whose table ends 20 bytes below 2 GiB (a sparse file): the
  // new item can't go behind it, so it takes the front of the old item's
  // area, whose bytes the journal saves first; the new table goes right
  // behind the items and the file is cut there.
  pack_test::ReportRecorder recorder;
  TempDir dir;
  std::string path = BuildArchive(dir.Sub("full.epk"), {{"a.txt", std::string(100, 'a')}});
  std::string built = ReadFileOrEmpty(path);
  pack::EpkHeader h = pack_test::ReadHeader(built);
  std::string items = built.substr(0, h.table_offset);
  std::string table = built.substr(h.table_offset);
  h.file_end = static_cast<uint32_t>(pack::kMaxArchiveBytes - 20);
  h.table_offset = static_cast<uint32_t>(h.file_end - table.size());
  pack_test::PutHeader(&items, h);
  auto read = [&](uint64_t at, size_t length) {
    platform::File file =
        platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
    std::string bytes(length, '\0');
    EXPECT_EQ(file.ReadAt(at, bytes.data(), length), static_cast<int64_t>(length));
    return bytes;
  };
  {
    platform::File file = platform::OpenFile(path, platform::Access::kReadWrite,
                                             platform::Disposition::kCreateAlways);
    ASSERT_EQ(file.WriteAt(0, items.data(), items.size()), static_cast<int64_t>(items.size()));
    ASSERT_EQ(file.WriteAt(h.table_offset, table.data(), table.size()),
              static_cast<int64_t>(table.size()));
  }
  uint32_t key = pack::PathHash("a.txt");
  pack::ItemRecord old = pack_test::RecordAt(built, pack_test::IndexOf(built, key));
  Source replacement("a.txt", std::string(50, 'n'));
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(path, pack::OpenMode::kWrite));
    pack::EpkWriter writer(&archive);
    ASSERT_EQ(writer.AddFileItem("a.txt", 0, replacement.record, replacement.bytes()),
              pack::EpkWriter::AddResult::kAdded);
    if (!commit) {
      EXPECT_NE(read(0, items.size()), items);  // the old item was overwritten
      EXPECT_TRUE(writer.Rollback());
      EXPECT_TRUE(read(0, items.size()) == items);
      EXPECT_TRUE(read(h.table_offset, table.size()) == table);
      continue;
    }
    ASSERT_TRUE(writer.Commit());
  }
  std::string after = ReadFileOrEmpty(path);
  std::vector<std::string> problems;
  EXPECT_TRUE(pack::VerifyArchive(path, &problems)) << ::testing::PrintToString(problems);
  pack::ItemRecord fresh = LiveRecord(after, key);
  EXPECT_EQ(fresh.data_offset, old.data_offset);
  EXPECT_EQ(after.substr(fresh.data_offset, replacement.area.size()), replacement.area);
}
