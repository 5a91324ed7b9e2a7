// Installed archives whose records claim space they must not (the header, the
// table, a live item, past the end, each other's) are refused before anything
// is written: the patch reports the archive by name, writes nothing into it,
// applies the rest and does not count as applied; the check names the fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "pack/apply_patch.h"
#include "pack/epk_archive.h"
#include "pack/epk_journal.h"
#include "pack/epk_verify.h"
#include "pack/epk_writer.h"
#include "platform/file.h"
#include "tests/pack/pack_fixture.h"

namespace {

using pack::ItemRecord;
using pack_test::BuildArchive;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// An installed archive with three live files and two free records (a.txt
// and b.txt replaced by short items, so their old areas are free), its table
// cut to a few spare records so the archives stay small.
std::string SoundArchive(const TempDir& dir) {
  std::string path = BuildArchive(dir.Sub("sound.epk"), {{"a.txt", std::string(300, 'a')},
                                                         {"b.txt", std::string(200, 'b')},
                                                         {"c.txt", std::string(100, 'c')}});
  std::string bytes = ReadFileOrEmpty(path);
  pack::EpkHeader h = pack_test::ReadHeader(bytes);
  h.capacity = h.record_count + 4;
  h.file_end = h.table_offset + h.capacity * pack::kRecordBytes;
  pack_test::PutHeader(&bytes, h);
  bytes.resize(h.file_end);
  dir.WriteFile("sound.epk", bytes);
  pack::EpkArchive archive;
  EXPECT_TRUE(archive.OpenArchive(path, pack::OpenMode::kWrite));
  pack::EpkWriter writer(&archive);
  for (const char* name : {"a.txt", "b.txt"}) {
    ItemRecord r{};
    r.flags = pack::kFlagUsed;
    r.method = 1;
    r.stored_length = r.unpacked_length = 1;
    r.name_length = 6;
    std::string area = std::string("x") + name + std::string(1, '\0');
    EXPECT_EQ(writer.AddFileItem(name, 0, r, reinterpret_cast<const uint8_t*>(area.data())),
              pack::EpkWriter::AddResult::kAdded);
  }
  EXPECT_TRUE(writer.Commit());
  return ReadFileOrEmpty(path);
}

struct Damage {
  const char* what;
  // Changes the records of the archive (`table` is its table offset).
  std::function<void(ItemRecord* free_a, ItemRecord* free_b, ItemRecord* live_c, uint32_t table)>
      apply;
  const char* fault;  // what the check says
};

const Damage kDamages[] = {
    {"a free area in the header",
     [](ItemRecord* a, ItemRecord*, ItemRecord*, uint32_t) {
       a->data_offset = 0;
       a->stored_length = 100;
     },
     "outside the item region"},
    {"a free area that is the table",
     [](ItemRecord* a, ItemRecord*, ItemRecord*, uint32_t table) {
       a->data_offset = table;
       a->stored_length = 400;
     },
     "outside the item region"},
    {"a free area reaching into the table",
     [](ItemRecord* a, ItemRecord*, ItemRecord*, uint32_t table) {
       a->data_offset = table - 10;
       a->stored_length = 200;
     },
     "outside the item region"},
    {"a free area past the end of the file",
     [](ItemRecord* a, ItemRecord*, ItemRecord*, uint32_t) {
       a->data_offset = 1500u << 20;
       a->stored_length = 1000;
     },
     "outside the item region"},
    {"a free area over a live item",
     [](ItemRecord* a, ItemRecord*, ItemRecord* c, uint32_t) {
       a->data_offset = c->data_offset + 10;
       a->stored_length = 50;
     },
     "areas overlap"},
    {"two free areas over each other",
     [](ItemRecord* a, ItemRecord* b, ItemRecord*, uint32_t) {
       b->data_offset = a->data_offset + 5;
       b->stored_length = 50;
     },
     "areas overlap"},
    {"a live item reaching into the table",
     [](ItemRecord*, ItemRecord*, ItemRecord* c, uint32_t table) { c->data_offset = table - 20; },
     "outside the item region"},
};

// Writes every damaged archive into the folder named by EPK_SEED_DIR when
// it is set: they seed the archive fuzzer.
void MaybeKeepSeed(const std::string& name, const std::string& bytes) {
  const char* seeds = std::getenv("EPK_SEED_DIR");
  if (!seeds) return;
  std::ofstream(std::string(seeds) + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(DamagedArchiveTest, DamagedFreeListsAreRefusedBeforeAnythingIsWritten) {
  TempDir work;
  std::string sound = SoundArchive(work);
  uint32_t table = pack_test::ReadHeader(sound).table_offset;
  int ia = pack_test::IndexOf(sound, pack::PathHash("a.txt"));
  int ib = pack_test::IndexOf(sound, pack::PathHash("b.txt"));
  int ic = pack_test::IndexOf(sound, pack::PathHash("c.txt"));
  ASSERT_TRUE(pack::IsFree(pack_test::RecordAt(sound, ia)));
  ASSERT_TRUE(pack::IsFree(pack_test::RecordAt(sound, ib)));
  // The patch adds a short item (free space first) and replaces c.txt.
  std::string patch = BuildArchive(
      work.Sub("patch.epk"),
      {{"t.epk\\new.txt", "new bytes"}, {"t.epk\\c.txt", "replaced"}, {"readme.txt", "readme"}});
  int n = 0;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    std::string bytes = sound;
    ItemRecord a = pack_test::RecordAt(bytes, ia), b = pack_test::RecordAt(bytes, ib),
               c = pack_test::RecordAt(bytes, ic);
    d.apply(&a, &b, &c, table);
    pack_test::PutRecord(&bytes, ia, a);
    pack_test::PutRecord(&bytes, ib, b);
    pack_test::PutRecord(&bytes, ic, c);
    MaybeKeepSeed("damaged-free-list-" + std::to_string(++n) + ".epk", bytes);
    TempDir install;
    std::string target = install.WriteFile("t.epk", bytes);

    pack_test::ReportRecorder recorder;
    pack::ApplyContext context;
    EXPECT_FALSE(pack::ApplyPatch(patch, install.path(), context));
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"UnknowEPKFormat " + target});
    EXPECT_TRUE(ReadFileOrEmpty(target) == bytes) << "the damaged archive was written";
    EXPECT_FALSE(pack::JournalExists(target));
    EXPECT_EQ(ReadFileOrEmpty(install.Sub("readme.txt")), "readme");

    std::vector<std::string> problems;
    EXPECT_FALSE(pack::VerifyArchive(target, &problems));
    bool named = false;
    for (const std::string& p : problems) named = named || p.find(d.fault) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(problems);
  }

  // The sound archive takes the same patch.
  TempDir install;
  std::string target = install.WriteFile("t.epk", sound);
  pack_test::ReportRecorder recorder;
  pack::ApplyContext context;
  EXPECT_TRUE(pack::ApplyPatch(patch, install.path(), context));
  EXPECT_TRUE(recorder.reports.empty()) << ::testing::PrintToString(recorder.reports);
  std::vector<std::string> problems;
  EXPECT_TRUE(pack::VerifyArchive(target, &problems)) << ::testing::PrintToString(problems);
}

}  // namespace
