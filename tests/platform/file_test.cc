// The file layer: fault plan, atomic replacement, patterns and mappings.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fault.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Access;
using platform::Disposition;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

class FileTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFaultPlan(); }
  TempDir dir_;
};

TEST_F(FileTest, WritesReadsAndPositions) {
  std::string path = dir_.Sub("a.bin");
  platform::File f = platform::OpenFile(path, Access::kReadWrite, Disposition::kCreateNew);
  ASSERT_TRUE(f.valid());
  EXPECT_EQ(f.Write("hello world", 11), 11);
  EXPECT_EQ(f.Size(), 11);
  EXPECT_EQ(f.WriteAt(6, "WORLD", 5), 5);
  char buffer[16] = {};
  EXPECT_EQ(f.Seek(0), 0);
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 11);
  EXPECT_EQ(std::string(buffer, 11), "hello WORLD");
  EXPECT_FALSE(platform::OpenFile(path, Access::kRead, Disposition::kCreateNew).valid());
  EXPECT_FALSE(platform::OpenFile(dir_.path(), Access::kRead, Disposition::kOpenExisting).valid());
}

TEST_F(FileTest, FaultPlanFailsTheNthWriteAndCountsFlushes) {
  platform::File f =
      platform::OpenFile(dir_.Sub("b"), Access::kReadWrite, Disposition::kCreateAlways);
  platform::FaultPlan plan;
  plan.kind = platform::FaultKind::kFailWrite;
  plan.at = 3;
  plan.error = ENOSPC;
  platform::SetFaultPlan(plan);
  EXPECT_EQ(f.Write("a", 1), 1);
  EXPECT_TRUE(f.Sync());
  errno = 0;
  EXPECT_EQ(f.Write("b", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(f.Write("c", 1), 1);  // not sticky
  EXPECT_EQ(platform::WriteCount(), 4u);
  EXPECT_EQ(f.Size(), 2);
}

TEST_F(FileTest, ShortReadAndShortWrite) {
  std::string path = dir_.WriteFile("c", "0123456789");
  platform::File f = platform::OpenFile(path, Access::kReadWrite, Disposition::kOpenExisting);
  platform::SetFaultPlan({platform::FaultKind::kShortRead, 1});
  char buffer[10];
  EXPECT_EQ(f.Read(buffer, 10), 5);
  platform::SetFaultPlan({platform::FaultKind::kShortWrite, 1});
  EXPECT_EQ(f.WriteAt(0, "abcdefghij", 10), 5);
  EXPECT_EQ(ReadFileOrEmpty(path), "abcde56789");
}

TEST_F(FileTest, CrashPlanStopsTheProcessDead) {
  std::string path = dir_.Sub("d");
  EXPECT_EXIT(
      {
        platform::File f = platform::OpenFile(path, Access::kWrite, Disposition::kCreateAlways);
        platform::SetFaultPlan({platform::FaultKind::kCrashWrite, 2, false, 0, 86});
        f.Write("first", 5);
        f.Write("second", 6);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(86), "");
  EXPECT_EQ(ReadFileOrEmpty(path), "first");
}

TEST_F(FileTest, ReplaceFileAtomicallyKeepsModeAndLeavesOldFileOnFailure) {
  std::string path = dir_.WriteFile("prog", "old");
  ASSERT_TRUE(platform::SetFileMode(path, 0755));
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "new", 3));
  EXPECT_EQ(ReadFileOrEmpty(path), "new");
  EXPECT_EQ(platform::FileMode(path), 0755);

  platform::SetFaultPlan({platform::FaultKind::kFailRename, 1});
  EXPECT_FALSE(platform::ReplaceFileAtomically(path, "newer", 5));
  EXPECT_EQ(ReadFileOrEmpty(path), "new");
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir_.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"prog"});  // no temporary left behind
}

TEST_F(FileTest, ReplacementRemovesTemporariesOfDeadReplacementsOnly) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  std::string path = dir_.WriteFile("prog", "old");
  dir_.WriteFile(".prog.tmp-" + std::to_string(dead), "half a program");
  dir_.WriteFile(".prog.tmp-" + std::to_string(getppid()), "a live replacement's");
  dir_.WriteFile(".other.tmp-" + std::to_string(dead), "another file's");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "new", 3));
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir_.path(), &names));
  EXPECT_EQ(names, (std::vector<std::string>{".other.tmp-" + std::to_string(dead),
                                             ".prog.tmp-" + std::to_string(getppid()), "prog"}));
}

TEST_F(FileTest, PatternsFoldersAndRemoval) {
  dir_.WriteFile("sub/x.epk", "x");
  EXPECT_TRUE(platform::PathMatchExists(dir_.Sub("sub")));
  EXPECT_TRUE(platform::PathMatchExists(dir_.Sub("sub/*.epk")));
  EXPECT_TRUE(platform::PathMatchExists(dir_.Sub("sub/?.epk")));
  EXPECT_FALSE(platform::PathMatchExists(dir_.Sub("sub/*.ini")));
  EXPECT_FALSE(platform::PathMatchExists(dir_.Sub("missing/*")));
  EXPECT_TRUE(platform::RemoveFile(dir_.Sub("sub/x.epk")));
  EXPECT_TRUE(platform::RemoveFile(dir_.Sub("sub/x.epk")));  // gone already
  EXPECT_FALSE(platform::PathMatchExists(dir_.Sub("sub/*.epk")));
  EXPECT_EQ(platform::ToNativePath("data\\map\\a.epk"), "data/map/a.epk");
  EXPECT_EQ(platform::JoinPath("a/", "b"), "a/b");
  EXPECT_EQ(platform::JoinPath("a", "b"), "a/b");
  EXPECT_GT(platform::FreeDiskSpace(dir_.path()), 0u);
}

TEST_F(FileTest, MappedViewsReadAtGranularOffsets) {
  size_t granule = platform::AllocationGranularity();
  std::string data(granule + 10, 'a');
  data[granule] = 'Z';
  std::string path = dir_.WriteFile("m", data);
  platform::File f = platform::OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  platform::MappedView view;
  ASSERT_TRUE(view.Map(f, granule, 10));
  EXPECT_EQ(view.data()[0], 'Z');
  EXPECT_FALSE(view.Map(f, 1, 10));  // unaligned
  EXPECT_FALSE(view.Map(f, 0, 0));   // empty
}

}  // namespace
