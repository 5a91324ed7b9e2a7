// File and disk helpers: sizes, exact reads, whole-file reads and their
// reports, the full-disk retry of writes, the disk-space box, existence.
#include "core/file_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/fault.h"
#include "tests/support/box_recorder.h"
#include "tests/support/temp_dir.h"

namespace core {
namespace {

using platform::Answer;
using testing_support::BoxRecorder;

std::atomic<uint64_t> g_free_bytes{0};
uint64_t FakeFreeSpace() { return g_free_bytes.load(); }

class FileHelpersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::ClearFaultPlan();
    SetFreeSpaceProbeForTesting(nullptr);
  }
  void UseFreeSpace(uint64_t bytes) {
    g_free_bytes = bytes;
    SetFreeSpaceProbeForTesting(&FakeFreeSpace);
  }
  testing_support::TempDir dir_;
  BoxRecorder boxes_{Answer::kYes};
};

TEST_F(FileHelpersTest, FileSizeOfMissingFilesAndFoldersIsZero) {
  EXPECT_EQ(FileSize(dir_.WriteFile("ten", "0123456789")), 10u);
  EXPECT_EQ(FileSize(dir_.WriteFile("empty", "")), 0u);
  EXPECT_EQ(FileSize(dir_.Sub("missing")), 0u);
  EXPECT_EQ(FileSize(dir_.path()), 0u);
}

TEST_F(FileHelpersTest, ReadExactReportsShortReads) {
  platform::File file = OpenReadWrite(dir_.WriteFile("ten", "0123456789"));
  ASSERT_TRUE(file.valid());
  char buffer[64];
  EXPECT_TRUE(ReadExact(file, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(SeekTo(file, 0), 0);
  EXPECT_FALSE(ReadExact(file, buffer, 64));
  platform::SetFaultPlan({platform::FaultKind::kShortRead, 1});
  ASSERT_EQ(SeekTo(file, 0), 0);
  EXPECT_FALSE(ReadExact(file, buffer, 8));
  auto shown = boxes_.boxes();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& box : shown) {
    EXPECT_EQ(box.text.rfind("CE_CANNOT_READ_DISC_FILE", 0), 0u);
    EXPECT_EQ(box.title, " Message:");
  }
}

TEST_F(FileHelpersTest, ReadWholeFileAndItsReports) {
  std::string path = dir_.WriteFile("f", "hello");
  char buffer[16] = {};
  EXPECT_TRUE(ReadWholeFile(buffer, sizeof(buffer), path));
  EXPECT_EQ(std::string(buffer), "hello");
  EXPECT_TRUE(boxes_.boxes().empty());

  EXPECT_FALSE(ReadWholeFile(buffer, sizeof(buffer), dir_.Sub("missing")));
  EXPECT_FALSE(ReadWholeFile(buffer, 4, path));  // larger than the buffer
  platform::SetFaultPlan({platform::FaultKind::kFailRead, 1});
  EXPECT_FALSE(ReadWholeFile(buffer, sizeof(buffer), path));
  auto shown = boxes_.boxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text.rfind("Couldn't open file : " + dir_.Sub("missing") + "\r\n", 0), 0u);
  EXPECT_EQ(shown[1].text.rfind("Couldn't read file : " + path + "\r\n", 0), 0u);
  EXPECT_EQ(shown[2].text.rfind("Couldn't read file : " + path + "\r\n", 0), 0u);
}

TEST_F(FileHelpersTest, WriteWithoutRewindFailsWithoutAsking) {
  UseFreeSpace(0);
  platform::File file = CreateForWrite(dir_.Sub("out"));
  ASSERT_TRUE(file.valid());
  platform::SetFaultPlan({platform::FaultKind::kShortWrite, 1, false, ENOSPC});
  EXPECT_FALSE(WriteWithRetry(file, "abcdefgh", 8, std::nullopt));
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(FileHelpersTest, WriteOnAFullDiskAsksAndRewritesTheWholePiece) {
  UseFreeSpace(0);
  std::string path = dir_.Sub("out");
  platform::File file = CreateForWrite(path);
  ASSERT_TRUE(WriteWithRetry(file, "head", 4, std::nullopt));
  platform::SetFaultPlan({platform::FaultKind::kShortWrite, 1, false, ENOSPC});
  boxes_.Answer({Answer::kRetry, Answer::kRetry});
  boxes_.OnBox([](size_t count) {
    if (count == 2) g_free_bytes = 1 << 20;  // the user freed space
  });
  EXPECT_TRUE(WriteWithRetry(file, "abcdefgh", 8, 4));
  file.Close();
  EXPECT_EQ(testing_support::ReadFileOrEmpty(path), "headabcdefgh");
  auto shown = boxes_.boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            "\xE7\xA3\x81\xE7\x9B\x98\xE7\xA9\xBA\xE9\x97\xB4\xE4\xB8\x8D\xE8\xB6\xB3 8 byte, "
            "\xE5\xBB\xBA\xE8\xAE\xAE\xE5\x85\x88\xE9\x87\x8A\xE6\x94\xBE\xE4\xB8\x80\xE9\x83\xA8"
            "\xE5\x88\x86\xE7\xA9\xBA\xE9\x97\xB4");  // 磁盘空间不足 8 byte, 建议先释放一部分空间
  EXPECT_EQ(shown[0].title, "\xE8\xAD\xA6\xE5\x91\x8A");  // 警告
  EXPECT_EQ(shown[0].buttons, platform::Buttons::kRetryCancel);
  EXPECT_EQ(shown[0].owner, nullptr);
}

TEST_F(FileHelpersTest, CancelGivesUpAndAnErrorWithRoomDoesNotLoop) {
  UseFreeSpace(0);
  platform::File file = CreateForWrite(dir_.Sub("out"));
  platform::SetFaultPlan({platform::FaultKind::kFailWrite, 1, true, ENOSPC});
  boxes_.Answer({Answer::kCancel});
  EXPECT_FALSE(WriteWithRetry(file, "abcd", 4, 0));
  EXPECT_EQ(boxes_.boxes().size(), 1u);
  // Plenty of room, yet every write fails: no box, no endless retry.
  UseFreeSpace(uint64_t{1} << 40);
  EXPECT_FALSE(WriteWithRetry(file, "abcd", 4, 0));
  EXPECT_EQ(boxes_.boxes().size(), 1u);
}

TEST_F(FileHelpersTest, EnsureDiskSpace) {
  UseFreeSpace(100);
  EXPECT_TRUE(EnsureDiskSpace(0));
  EXPECT_TRUE(EnsureDiskSpace(100));
  EXPECT_TRUE(boxes_.boxes().empty());
  boxes_.Answer({Answer::kRetry, Answer::kCancel});
  EXPECT_FALSE(EnsureDiskSpace(4294967295u));
  auto shown = boxes_.boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].text.find(" 4294967295 byte, "), std::string::npos);
  // The real query answers for the current directory's file system.
  SetFreeSpaceProbeForTesting(nullptr);
  EXPECT_GT(FreeDiskSpace(), 0u);
}

TEST_F(FileHelpersTest, OpenModesExistenceAndPositions) {
  std::string path = dir_.Sub("rw");
  {
    platform::File file = OpenReadWrite(path);  // creates a missing file
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(WriteWithRetry(file, "0123456789", 10, std::nullopt));
    EXPECT_EQ(SeekTo(file, 4), 4);
    char c;
    ASSERT_TRUE(ReadExact(file, &c, 1));
    EXPECT_EQ(c, '4');
    EXPECT_EQ(SeekTo(file, 0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(SeekTo(file, 0x80000000ll), -1);
    EXPECT_EQ(SeekTo(file, -1), -1);
  }
  EXPECT_EQ(FileSize(path), 10u);  // OpenReadWrite keeps what is there
  { platform::File again = OpenReadWrite(path); }
  EXPECT_EQ(FileSize(path), 10u);
  { platform::File truncated = CreateForWrite(path); }
  EXPECT_EQ(FileSize(path), 0u);

  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(FileExists(dir_.path()));
  EXPECT_TRUE(FileExists(dir_.Sub("r*")));
  EXPECT_FALSE(FileExists(dir_.Sub("x*")));
  EXPECT_FALSE(FileExists(dir_.Sub("missing")));
}

}  // namespace
}  // namespace core
