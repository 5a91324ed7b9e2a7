// Reading archives: the path hash and path helpers, opening (and refusing
// damaged files by their keys), lookups, listings, names and item views.
#include "pack/epk_archive.h"

#include <gtest/gtest.h>

#include "core/crc32.h"
#include "pack/codec.h"
#include "pack/epk_item_view.h"
#include "pack/epk_path.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "tests/pack/pack_fixture.h"

namespace {

using pack_test::BuildArchive;
using pack_test::Entry;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

TEST(PathHashTest, IsCrcOfTheAsciiLowerCasedPath) {
  EXPECT_EQ(pack::PathHash("data\\map"), core::Crc32("data\\map", 8));
  EXPECT_EQ(pack::PathHash("Data\\MAP"), pack::PathHash("data\\map"));
  // Only A to Z fold: other bytes stay as they are.
  EXPECT_NE(pack::PathHash("\xC4"), pack::PathHash("\xE4"));
  EXPECT_EQ(pack::PathHash(""), 0u);
}

TEST(EpkPathTest, SplitArchivePath) {
  struct Case {
    const char* path;
    bool ok;
    const char* archive;
    const char* inner;
  } cases[] = {
      {"data\\map\\s10.EPK\\ui\\a.tga", true, "data\\map\\s10.EPK", "ui\\a.tga"},
      {"a.epk\\x", true, "a.epk", "x"},
      {"data\\map\\s10.epk", false, "", ""},
      {".epk\\x", false, "", ""},
      {"data\\a.epkx\\b", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string archive, inner;
    EXPECT_EQ(pack::SplitArchivePath(c.path, &archive, &inner), c.ok) << c.path;
    EXPECT_EQ(archive, c.archive) << c.path;
    EXPECT_EQ(inner, c.inner) << c.path;
  }
}

TEST(EpkPathTest, JoinPathLowerCasesAndRefusesLongBases) {
  pack_test::ReportRecorder recorder;
  std::string base = "Data";
  EXPECT_TRUE(pack::JoinPath(&base, "Map"));
  EXPECT_EQ(base, "data\\map");
  std::string top;
  EXPECT_TRUE(pack::JoinPath(&top, "A"));
  EXPECT_EQ(top, "a");
  std::string long_base(258, 'x');
  EXPECT_FALSE(pack::JoinPath(&long_base, "y"));
  EXPECT_EQ(long_base.size(), 258u);
  EXPECT_EQ(recorder.Keys(), std::vector<std::string>{"TooLongFileName"});
}

TEST(EpkPathTest, SafeItemPaths) {
  for (const char* ok : {"a", "data\\map\\s10.epk", "x.y\\..z", "a b\\c"}) {
    EXPECT_TRUE(pack::IsSafeItemPath(ok)) << ok;
  }
  for (const char* bad : {"", "\\a", "a\\", "a\\\\b", ".", "a\\.\\b", "..", "a\\..\\..\\b", "c:\\x",
                          "a\\b:c", "a/../../b", "/etc"}) {
    EXPECT_FALSE(pack::IsSafeItemPath(bad)) << bad;
  }
}

class EpkArchiveTest : public ::testing::Test {
 protected:
  std::string Build() {
    return BuildArchive(dir_.Sub("a.epk"), {{"Data\\Map\\one.txt", "first"},
                                            {"data\\two.txt", std::string(3000, 'z'), 4},
                                            {"top.txt", "top"},
                                            {"data\\empty", "", 1, true}});
  }
  // Writes `bytes` as an archive and opens it; returns the keys reported.
  std::vector<std::string> OpenDamaged(const std::string& bytes) {
    pack_test::ReportRecorder recorder;
    std::string path = dir_.WriteFile("bad.epk", bytes);
    pack::EpkArchive archive;
    EXPECT_FALSE(archive.OpenArchive(path));
    EXPECT_FALSE(archive.is_open());
    return recorder.Keys();
  }

  TempDir dir_;
};

TEST_F(EpkArchiveTest, FindsListsAndRebuildsPaths) {
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(Build()));
  EXPECT_EQ(archive.header().live_count, 6u);
  uint32_t data = pack::PathHash("data");
  std::vector<uint32_t> dirs, files;
  archive.ListChildDirs(data, &dirs);
  archive.ListChildFiles(data, &files);
  std::vector<uint32_t> want_dirs{pack::PathHash("data\\map"), pack::PathHash("data\\empty")};
  std::sort(want_dirs.begin(), want_dirs.end());
  EXPECT_EQ(dirs, want_dirs);
  EXPECT_EQ(files, std::vector<uint32_t>{pack::PathHash("data\\two.txt")});
  archive.ListChildFiles(0, &files);
  EXPECT_EQ(files, std::vector<uint32_t>{pack::PathHash("top.txt")});

  std::string path;
  ASSERT_TRUE(archive.FullPath(pack::PathHash("data\\map\\one.txt"), &path));
  EXPECT_EQ(path, "Data\\Map\\one.txt");
  ASSERT_TRUE(archive.FullPath(pack::PathHash("top.txt"), &path));
  EXPECT_EQ(path, "top.txt");
  ASSERT_TRUE(archive.FullPath(0, &path));
  EXPECT_EQ(path, "");
  EXPECT_EQ(archive.FindItem(pack::PathHash("nothing")), -1);
}

TEST_F(EpkArchiveTest, MissingFileIsFalseSilentlyAndCreatesNothing) {
  pack_test::ReportRecorder recorder;
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(Build()));
  // Opening anew closes the open archive first, even when the open fails.
  EXPECT_FALSE(archive.OpenArchive(dir_.Sub("missing.epk")));
  EXPECT_FALSE(archive.is_open());
  EXPECT_FALSE(platform::PathMatchExists(dir_.Sub("missing.epk")));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(EpkArchiveTest, DamagedHeadersAreReportedByKey) {
  std::string good = ReadFileOrEmpty(Build());
  auto with = [&](auto change) {
    std::string bytes = good;
    pack::EpkHeader h = pack_test::ReadHeader(bytes);
    change(&h, &bytes);
    pack_test::PutHeader(&bytes, h);
    return bytes;
  };
  using H = pack::EpkHeader;
  using V = std::vector<std::string>;
  EXPECT_EQ(OpenDamaged(good.substr(0, 40)), V{"ReadEPKHeadFailed"});
  EXPECT_EQ(OpenDamaged(with([](H* h, std::string*) { h->magic = 0x1A545353; })),
            V{"UnknowEPKFormat"});
  EXPECT_EQ(OpenDamaged(with([](H* h, std::string*) { h->table_offset = 0; })), V{"EPKSeekError"});
  EXPECT_EQ(OpenDamaged(with([](H* h, std::string* b) {
              h->table_offset = static_cast<uint32_t>(b->size() + 10);
            })),
            V{"EPKSeekError"});
  EXPECT_EQ(OpenDamaged(with([](H* h, std::string*) { h->capacity = 0xFFFFFFFFu; })),
            V{"ReadEPKTableFailed"});
  EXPECT_EQ(OpenDamaged(with([](H* h, std::string*) { h->record_count = h->capacity + 1; })),
            V{"ReadEPKTableFailed"});
  // A table cut short.
  EXPECT_EQ(OpenDamaged(good.substr(0, good.size() - 48)), V{"ReadEPKTableFailed"});
}

TEST_F(EpkArchiveTest, FindItemPassesOverFreeRecordsToTheNewest) {
  std::string bytes = ReadFileOrEmpty(Build());
  uint32_t hash = pack::PathHash("top.txt");
  int at = pack_test::IndexOf(bytes, hash);
  ASSERT_GE(at, 0);
  pack::ItemRecord r = pack_test::RecordAt(bytes, static_cast<uint32_t>(at));
  // Duplicate the record behind itself, the older one freed.
  pack::EpkHeader h = pack_test::ReadHeader(bytes);
  std::string table = bytes.substr(h.table_offset);
  table.insert(static_cast<size_t>(at) * 48, std::string(reinterpret_cast<char*>(&r), 48));
  table.resize(table.size() - 48);
  bytes = bytes.substr(0, h.table_offset) + table;
  h.record_count += 1;
  h.live_count += 0;
  pack_test::PutHeader(&bytes, h);
  pack::ItemRecord older = r;
  older.flags |= pack::kFlagFree;
  pack_test::PutRecord(&bytes, static_cast<uint32_t>(at), older);
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(dir_.WriteFile("dup.epk", bytes)));
  EXPECT_EQ(archive.FindItem(hash), at + 1);
  // Only the free one left: not found.
  pack_test::PutRecord(&bytes, static_cast<uint32_t>(at + 1), older);
  ASSERT_TRUE(archive.OpenArchive(dir_.WriteFile("dup2.epk", bytes)));
  EXPECT_EQ(archive.FindItem(hash), -1);
}

TEST_F(EpkArchiveTest, DamagedNamesAndParentCyclesEndWithoutAPath) {
  std::string bytes = ReadFileOrEmpty(Build());
  uint32_t one = pack::PathHash("data\\map\\one.txt");
  uint32_t map = pack::PathHash("data\\map");
  // The name of one.txt loses its terminating zero.
  pack::ItemRecord r = pack_test::RecordAt(bytes, pack_test::IndexOf(bytes, one));
  bytes[r.data_offset + r.stored_length + r.name_length - 1] = 'X';
  // data\map's parent becomes one.txt's own directory: a cycle.
  int map_index = pack_test::IndexOf(bytes, map);
  pack::ItemRecord m = pack_test::RecordAt(bytes, map_index);
  m.parent_hash = map;
  pack_test::PutRecord(&bytes, map_index, m);
  pack_test::ReportRecorder recorder;
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(dir_.WriteFile("names.epk", bytes)));
  std::string path;
  std::string name;
  EXPECT_FALSE(archive.ReadItemName(one, &name));
  EXPECT_FALSE(archive.FullPath(one, &path));
  EXPECT_FALSE(archive.FullPath(map, &path));
  EXPECT_EQ(recorder.Keys(), std::vector<std::string>{"TooLongFileName"});
}

// An archive opened for reading (a patch) is mapped once: paths and item
// bytes come from memory without a read per name, and match what the
// writer's own walk of the names gives.
TEST_F(EpkArchiveTest, ReadOnlyArchiveGivesPathsAndItemsWithoutReads) {
  // A chain of directories whose deepest file's path just fits (a path
  // too long is refused by the builder; damaged ones are tested above).
  std::string deep;
  while (deep.size() < 250) deep += "d" + std::to_string(deep.size()) + "\\";
  std::string fits = deep + std::string(266 - deep.size(), 'f');
  std::string path = BuildArchive(dir_.Sub("m.epk"), {{"Data\\Map\\one.txt", "first"},
                                                      {"data\\map\\two.txt", "second", 4},
                                                      {"data\\three.txt", "third", 0},
                                                      {"top.txt", "top"},
                                                      {fits, "deep"}});
  pack::EpkArchive reader;
  pack::EpkArchive writer;
  ASSERT_TRUE(reader.OpenArchive(path, pack::OpenMode::kRead));
  ASSERT_TRUE(writer.OpenArchive(path, pack::OpenMode::kWrite));
  ASSERT_NE(reader.mapped(), nullptr);
  for (int id = 0; id < reader.record_ids(); ++id) {
    uint32_t hash = reader.record(id).path_hash;
    std::string from_reader, from_writer;
    pack_test::ReportRecorder recorder;
    uint64_t reads = platform::ReadCount();
    bool read_ok = reader.FullPath(hash, &from_reader);
    std::vector<std::string> reader_keys = recorder.Keys();
    std::unique_ptr<pack::ItemView> view = pack::OpenItem(reader, id, 0, false);
    EXPECT_EQ(platform::ReadCount(), reads) << from_reader;
    bool write_ok = writer.FullPath(hash, &from_writer);
    EXPECT_EQ(read_ok, write_ok) << from_writer;
    EXPECT_EQ(from_reader, from_writer);
    EXPECT_EQ(recorder.Keys().size(), 2 * reader_keys.size()) << from_writer;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->path(), read_ok ? from_reader : "");
  }
  std::string fits_path;
  EXPECT_TRUE(reader.FullPath(pack::PathHash(fits), &fits_path));
  EXPECT_EQ(fits_path, fits);
  int one = reader.FindItem(pack::PathHash("data\\map\\two.txt"));
  std::unique_ptr<pack::ItemView> view = pack::OpenItem(reader, one, 0, false);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->current()), view->unpacked_length()),
            "second");
}

TEST_F(EpkArchiveTest, ItemViews) {
  std::string big(70000, 'q');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  std::string file = BuildArchive(dir_.Sub("v.epk"), {{"big.bin", big, 1}, {"z.txt", big, 4}});
  pack::EpkArchive archive;
  ASSERT_TRUE(archive.OpenArchive(file));
  // A stored item at an offset: data points at that byte.
  int id = archive.FindItem(pack::PathHash("big.bin"));
  auto view = pack::OpenItem(archive, id, 100, false);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->data()[0], big[100]);
  EXPECT_EQ(view->available(), big.size() - 100 + 8);
  // A compressed item decodes; raw shows its stored bytes and name.
  int z = archive.FindItem(pack::PathHash("z.txt"));
  ASSERT_EQ(archive.record(z).method, pack::kMethodLzma);
  auto decoded = pack::OpenItem(archive, z, 0, false);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded->current()), big.size()), big);
  EXPECT_EQ(decoded->path(), "z.txt");
  auto raw = pack::OpenItem(archive, z, 0, true);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->available(), archive.record(z).stored_length + 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->data()) + raw->available() - 6, 6),
            std::string("z.txt\0", 6));
}

TEST_F(EpkArchiveTest, ItemViewsNeverReachPastTheirArea) {
  std::string bytes = ReadFileOrEmpty(Build());
  uint32_t top = pack::PathHash("top.txt");
  int index = pack_test::IndexOf(bytes, top);
  pack::ItemRecord r = pack_test::RecordAt(bytes, index);
  struct Case {
    const char* what;
    void (*damage)(pack::ItemRecord*, size_t file_size);
  } cases[] = {
      {"stored item claiming more than it stores",
       [](pack::ItemRecord* r, size_t) { r->unpacked_length = r->stored_length + 1; }},
      {"area past the end",
       [](pack::ItemRecord* r, size_t size) { r->data_offset = static_cast<uint32_t>(size - 2); }},
      {"huge unpacked length of a compressed item",
       [](pack::ItemRecord* r, size_t) {
         r->method = pack::kMethodLzma;
         r->unpacked_length = 0xFFFFFFF0u;
       }},
      {"undecodable method", [](pack::ItemRecord* r, size_t) { r->method = 9; }},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    pack::ItemRecord d = r;
    c.damage(&d, damaged.size());
    pack_test::PutRecord(&damaged, index, d);
    pack_test::ReportRecorder recorder;
    pack::EpkArchive archive;
    ASSERT_TRUE(archive.OpenArchive(dir_.WriteFile("d.epk", damaged))) << c.what;
    EXPECT_FALSE(pack::OpenItem(archive, archive.FindItem(top), 0, false)) << c.what;
  }
}

}  // namespace

namespace {

TEST(EpkReportTest, AFormatFaultShowsNoSystemCodeLeftOverFromAnotherCall) {
  TempDir dir;
  std::string bytes = ReadFileOrEmpty(BuildArchive(dir.Sub("a.epk"), {{"x.txt", "x"}}));
  pack::EpkHeader h = pack_test::ReadHeader(bytes);
  h.table_offset = static_cast<uint32_t>(bytes.size() + 10);
  pack_test::PutHeader(&bytes, h);
  std::string damaged = dir.WriteFile("bad.epk", bytes);
  testing_support::BoxRecorder boxes(platform::Answer::kYes);
  // A failed call just before (a folder that exists) leaves its code.
  platform::MakeDirectory(dir.path());
  pack::EpkArchive archive;
  EXPECT_FALSE(archive.OpenArchive(damaged));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text.find("SystemCode"), std::string::npos) << boxes.boxes()[0].text;
  EXPECT_NE(boxes.boxes()[0].text.find("EPKSeekError"), std::string::npos) << boxes.boxes()[0].text;
}

}  // namespace
