// Crash safety of patching: the application of a patch to three archives and
// some plain files is stopped dead at each of its writes and flushes in turn
// (a forked child with the file layer's crash fault). Afterwards every
// archive reads, as it is, as its old version or its new one (the header
// write is the commit point); recovery from a journal left beside it gives
// the old version back or keeps the committed new one; and applying the
// patch again ends byte for byte where an uninterrupted application ends.
// Plain files hold their old or their new contents, never a part, and keep
// their mode. The archives are fresh, or were patched once before, so that they hold
// free areas that the patch reuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "pack/apply_patch.h"
#include "pack/epk_archive.h"
#include "pack/epk_journal.h"
#include "pack/epk_verify.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/process.h"
#include "tests/pack/pack_fixture.h"

namespace {

namespace fs = std::filesystem;
using pack_test::BuildArchive;
using testing_support::ReadFileOrEmpty;

const char* const kArchives[] = {"data/a.epk", "data/b.epk", "c.epk"};
const char* const kLooseFiles[] = {"readme.txt", "bin/tool.dat", "bin/game.sh"};

// Gives an archive a table of record count + 2 records, so that the patch
// must grow it.
void ShrinkTable(const std::string& path) {
  std::string bytes = ReadFileOrEmpty(path);
  pack::EpkHeader h = pack_test::ReadHeader(bytes);
  h.capacity = h.record_count + 2;
  h.file_end = h.table_offset + h.capacity * pack::kRecordBytes;
  pack_test::PutHeader(&bytes, h);
  bytes.resize(h.file_end);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A scratch folder in memory when the system has one: the children flush
// often, and a crash is a crash on any file system.
class ScratchDir {
 public:
  ScratchDir() {
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = (base / ("epk-crash-test-" + std::to_string(platform::ProcessId()))).string();
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  std::string Sub(const std::string& name) const { return path_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& contents) const {
    std::ofstream(Sub(name), std::ios::binary | std::ios::trunc) << contents;
  }

 private:
  std::string path_;
};

// The archive's bytes with every free area zeroed: what a rollback must
// restore (a free area may keep bytes written into it before the crash).
std::string LiveBytes(std::string bytes) {
  pack::EpkHeader h = pack_test::ReadHeader(bytes);
  for (uint32_t i = 0; i < h.record_count; ++i) {
    pack::ItemRecord r = pack_test::RecordAt(bytes, i);
    if (!(r.flags & pack::kFlagFree) || r.data_offset >= bytes.size()) continue;
    size_t length = std::min<size_t>(r.stored_length, bytes.size() - r.data_offset);
    std::fill_n(bytes.begin() + r.data_offset, length, '\0');
  }
  return bytes;
}

class ApplyCrashTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string pristine = root_.Sub("pristine");
    fs::create_directories(pristine + "/data");
    BuildArchive(pristine + "/data/a.epk", {{"ui\\old.txt", std::string(600, 'o')},
                                            {"ui\\keep.txt", "keep"},
                                            {"maps\\m1.dat", std::string(300, 'm'), 4}});
    BuildArchive(pristine + "/data/b.epk", {{"x.txt", "short"}, {"y.txt", "y"}});
    BuildArchive(pristine + "/c.epk", {{"z.txt", "z"}});
    root_.WriteFile("pristine/readme.txt", "old readme");
    fs::create_directories(pristine + "/bin");
    root_.WriteFile("pristine/bin/game.sh", "#!/bin/sh\necho 1\n");
    fs::permissions(pristine + "/bin/game.sh", fs::perms(0755));
    if (GetParam()) {
      // An earlier patch leaves the areas of the items it replaced free.
      std::string earlier =
          BuildArchive(root_.Sub("earlier.epk"), {{"data\\a.epk\\ui\\old.txt", "o2"},
                                                  {"data\\a.epk\\maps\\m1.dat", "m2"},
                                                  {"data\\b.epk\\x.txt", std::string(500, 'x')},
                                                  {"c.epk\\z.txt", "z2"}});
      pack::ApplyContext context;
      ASSERT_TRUE(pack::ApplyPatch(earlier, pristine, context));
    }
    ShrinkTable(pristine + "/data/a.epk");
    patch_ = BuildArchive(root_.Sub("patch.epk"),
                          {{"data\\a.epk\\ui\\old.txt", std::string(200, 'n')},
                           {"data\\a.epk\\ui\\new\\n1.txt", "n1"},
                           {"data\\a.epk\\big.bin", std::string(3000, 'g'), 4},
                           {"data\\a.epk\\maps\\m1.dat", std::string(900, 'M'), 2},
                           {"data\\b.epk\\x.txt", std::string(400, 'X')},
                           {"data\\b.epk\\d2", "", 1, true},
                           {"c.epk\\z.txt", "zz"},
                           {"c.epk\\w\\w.txt", "w"},
                           {"missing.epk\\q.txt", "q"},
                           {"readme.txt", "new readme"},
                           {"bin\\game.sh", "#!/bin/sh\necho 2\n"},
                           {"bin\\tool.dat", std::string(2000, 't'), 4}});
    for (const char* a : kArchives) before_[a] = ReadFileOrEmpty(pristine + "/" + a);
    for (const char* f : kLooseFiles) before_[f] = ReadFileOrEmpty(pristine + "/" + f);
  }

  std::string Fresh(const std::string& name) {
    std::string dir = root_.Sub(name);
    fs::remove_all(dir);
    fs::copy(root_.Sub("pristine"), dir, fs::copy_options::recursive);
    return dir;
  }
  bool Apply(const std::string& dir) {
    pack::ApplyContext context;
    return pack::ApplyPatch(patch_, dir, context);
  }

  pack_test::ReportRecorder recorder_;
  ScratchDir root_;
  std::string patch_;
  std::map<std::string, std::string> before_;
};

TEST_P(ApplyCrashTest, EveryCrashPointRecoversAndReapplies) {
  // A clean run gives the expected end state and the number of writes.
  std::string clean = Fresh("clean");
  platform::ClearFaultPlan();
  ASSERT_TRUE(Apply(clean));
  uint64_t writes = platform::WriteCount();
  ASSERT_GT(writes, 20u);
  std::map<std::string, std::string> after;
  std::map<std::string, std::map<std::string, std::string>> old_items, new_items;
  for (const char* a : kArchives) {
    after[a] = ReadFileOrEmpty(clean + "/" + a);
    ASSERT_NE(after[a], before_[a]) << a;
    old_items[a] = pack_test::ArchiveContents(root_.Sub("pristine/") + a);
    new_items[a] = pack_test::ArchiveContents(clean + "/" + a);
    ASSERT_NE(old_items[a], new_items[a]) << a;
  }
  for (const char* f : kLooseFiles) after[f] = ReadFileOrEmpty(clean + "/" + f);

  int journals_seen = 0;
  for (uint64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("crash before write or flush " + std::to_string(k));
    std::string dir = Fresh("run");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::FaultPlan plan;
      plan.kind = platform::FaultKind::kCrashWrite;
      plan.at = k;
      platform::SetFaultPlan(plan);
      Apply(dir);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 86) << "the child should have stopped dead";

    for (const char* a : kArchives) {
      std::string path = dir + "/" + a;
      // Read as it is, before any recovery: the old version or the new one.
      std::map<std::string, std::string> items = pack_test::ArchiveContents(path);
      EXPECT_TRUE(items == old_items[a] || items == new_items[a]) << a << " reads torn";
      if (pack::JournalExists(path)) {
        ++journals_seen;
        bool was_new = items == new_items[a];
        pack::EpkArchive archive;  // opening for writing recovers the journal
        ASSERT_TRUE(archive.OpenArchive(path, pack::OpenMode::kWrite)) << a;
        archive.CloseArchive();
        EXPECT_FALSE(pack::JournalExists(path)) << a;
        if (was_new) {
          EXPECT_EQ(pack_test::ArchiveContents(path), new_items[a]) << a << " lost its commit";
        } else {
          EXPECT_TRUE(LiveBytes(ReadFileOrEmpty(path)) == LiveBytes(before_[a]))
              << a << " not restored";
        }
      } else {
        std::vector<std::string> problems;
        EXPECT_TRUE(pack::VerifyArchive(path, &problems))
            << a << ": " << ::testing::PrintToString(problems);
        std::string bytes = ReadFileOrEmpty(path);
        EXPECT_TRUE(bytes == before_[a] || bytes == after[a]) << a << " torn";
      }
    }
    // A plain file holds its old contents or its new ones (a file the patch
    // adds may be missing), never a part; the replaced program stays one.
    for (const char* f : kLooseFiles) {
      std::string bytes = ReadFileOrEmpty(dir + "/" + f);
      EXPECT_TRUE(bytes == before_[f] || bytes == after[f]) << f << " torn";
    }
    EXPECT_EQ(platform::FileMode(dir + "/bin/game.sh"), 0755);
    ASSERT_TRUE(Apply(dir));
    EXPECT_EQ(platform::FileMode(dir + "/bin/game.sh"), 0755);
    for (const auto& [name, bytes] : after) {
      EXPECT_TRUE(ReadFileOrEmpty(dir + "/" + name) == bytes) << name << " differs after reapply";
    }
  }
  EXPECT_GT(journals_seen, 0);
}

INSTANTIATE_TEST_SUITE_P(FreshOrPatchedBefore, ApplyCrashTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PatchedBefore" : "Fresh";
                         });

}  // namespace
