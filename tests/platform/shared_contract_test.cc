// What every platform layer promises, tested without forking so that the
// same cases run on POSIX and, under Wine, on Windows: UTF-8 paths, the file
// calls and mappings, replacement, named mutexes with the downloader's code
// page 936 name, starting programs with awkward arguments, and the window
// channel carrying the downloader's command.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/window_channel.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Access;
using platform::Disposition;
using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

// The downloader's name: its bytes in code page 936, not UTF-8.
constexpr char kGbkName[] = "\xCE\xA2\xB6\xCB\xCF\xC2\xD4\xD8\xC6\xF7";

// Waits up to `ms` for `done`.
template <typename Done>
bool WaitUntil(Done done, uint64_t ms = 20000) {
  uint64_t start = platform::NowMs();
  while (!done()) {
    if (platform::NowMs() - start > ms) return false;
    platform::SleepMs(10);
  }
  return true;
}

TEST(SharedContractTest, FilesWithUtf8NamesReadWriteAndKeepTheirPosition) {
  TempDir dir;
  std::string path = dir.Sub("\xE6\x9B\xB4\xE6\x96\xB0 data.bin");  // "更新 data.bin"
  platform::File file = platform::OpenFile(path, Access::kReadWrite, Disposition::kCreateNew);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(file.Write("0123456789", 10), 10);
  EXPECT_EQ(file.Tell(), 10);
  char buffer[4] = {};
  EXPECT_EQ(file.ReadAt(2, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(file.WriteAt(0, "ab", 2), 2);
  EXPECT_EQ(file.Tell(), 10) << "positioned calls leave the position alone";
  EXPECT_TRUE(file.Truncate(6));
  EXPECT_EQ(file.Size(), 6);
  EXPECT_EQ(file.Seek(1), 1);
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "b234");
  EXPECT_EQ(file.Read(buffer, 4), 1) << "short at the end";
  EXPECT_TRUE(file.Sync());
  EXPECT_TRUE(file.Close());

  EXPECT_FALSE(platform::OpenFile(path, Access::kRead, Disposition::kCreateNew).valid());
  EXPECT_EQ(platform::LastError(), EEXIST);
  EXPECT_FALSE(
      platform::OpenFile(dir.Sub("missing"), Access::kRead, Disposition::kOpenExisting).valid());
  EXPECT_EQ(platform::LastError(), ENOENT);
  EXPECT_FALSE(platform::OpenFile(dir.path(), Access::kRead, Disposition::kOpenExisting).valid());

  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"\xE6\x9B\xB4\xE6\x96\xB0 data.bin"});
  EXPECT_TRUE(platform::PathMatchExists(dir.Sub("*.bin")));
  EXPECT_FALSE(platform::PathMatchExists(dir.Sub("*.txt")));
  EXPECT_TRUE(platform::IsRegularFile(path));
  EXPECT_TRUE(platform::IsDirectory(dir.path()));
  EXPECT_GT(platform::FreeDiskSpace(dir.path()), 0u);
  EXPECT_TRUE(platform::RemoveFile(path));
  EXPECT_TRUE(platform::RemoveFile(path)) << "gone already counts as removed";
}

TEST(SharedContractTest, MappingsOfNothingFailAndStartOnTheGranularity) {
  TempDir dir;
  platform::File empty =
      platform::OpenFile(dir.WriteFile("empty", ""), Access::kRead, Disposition::kOpenExisting);
  platform::MappedView view;
  EXPECT_FALSE(view.Map(empty, 0, 0));
  EXPECT_EQ(view.data(), nullptr);

  const size_t granule = platform::AllocationGranularity();
  std::string bytes(granule + 100, 'a');
  bytes[granule] = 'X';
  platform::File file =
      platform::OpenFile(dir.WriteFile("data", bytes), Access::kRead, Disposition::kOpenExisting);
  EXPECT_FALSE(view.Map(file, 1, 10)) << "an offset off the granularity";
  ASSERT_TRUE(view.Map(file, granule, 100));
  EXPECT_EQ(view.data()[0], 'X');
  EXPECT_EQ(view.size(), 100u);
  platform::MappedView moved = std::move(view);
  EXPECT_EQ(moved.data()[0], 'X');
  EXPECT_EQ(view.data(), nullptr);
}

TEST(SharedContractTest, ReplacementSwapsWholeFilesAndClearsDeadTemporaries) {
  TempDir dir;
  std::string path = dir.WriteFile("version.ini", "old");
  // A temporary of a replacement whose process (no such id) died.
  std::string stale = dir.WriteFile(".version.ini.tmp-4000000000", "half");
  ASSERT_TRUE(platform::ReplaceFileAtomically(path, "new contents", 12));
  EXPECT_EQ(ReadFileOrEmpty(path), "new contents");
  EXPECT_FALSE(platform::IsRegularFile(stale));
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"version.ini"});

  ASSERT_TRUE(platform::RenameFile(path, dir.Sub("moved.ini")));
  EXPECT_EQ(ReadFileOrEmpty(dir.Sub("moved.ini")), "new contents");
  dir.WriteFile("other.ini", "other");
  ASSERT_TRUE(platform::RenameFile(dir.Sub("other.ini"), dir.Sub("moved.ini")))
      << "a rename replaces its target";
  EXPECT_EQ(ReadFileOrEmpty(dir.Sub("moved.ini")), "other");
}

TEST(SharedContractTest, NamedMutexesAreHeldUntilReleasedWhateverTheirBytes) {
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  for (const std::string& name : {std::string("Zemra_launcher-shared-contract"),
                                  std::string(kGbkName) + "-shared-contract"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::MutexExists(name));
    platform::NamedMutex holder;
    bool exists = true;
    ASSERT_TRUE(holder.Create(name, &exists));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(holder.held());
    platform::NamedMutex second;
    ASSERT_TRUE(second.Create(name, &exists));
    EXPECT_TRUE(exists);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(platform::MutexExists(name)) << "probing leaves the holder its mark";
    holder.Release();
    EXPECT_FALSE(platform::MutexExists(name));
  }
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(SharedContractTest, ProgramsStartWithTheirArgumentsIntactAndTheirFolder) {
  TempDir dir;
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("DEMO_GAME_SECONDS", "2", 1);
  std::string own = platform::OwnProgramPath();
  EXPECT_TRUE(platform::IsRegularFile(own)) << own;
  EXPECT_TRUE(platform::ProcessExists(platform::ProcessId()));
  EXPECT_FALSE(platform::ProcessExists(0));
  platform::WaitForProcess(0);  // returns at once

  std::string game = platform::JoinPath(testing_support::BinDir(), "demo-game");
  if (!platform::IsRegularFile(game)) game += ".exe";
  const std::vector<std::string> arguments = {"web 77", "quote\"inside", "trailing\\", ""};
  ASSERT_TRUE(platform::StartProgram(game, arguments, dir.path()));
  std::string log = dir.Sub("demo-game.log");
  ASSERT_TRUE(WaitUntil([&] { return !ReadFileOrEmpty(log).empty(); }));
  EXPECT_EQ(ReadFileOrEmpty(log), "web 77 quote\"inside trailing\\ \t" + dir.path() + "\n");
  EXPECT_TRUE(platform::MutexExists("Zemra_client")) << "the started game holds its mutex";
  EXPECT_TRUE(WaitUntil([] { return !platform::MutexExists("Zemra_client"); }));
  EXPECT_FALSE(platform::StartProgram(dir.Sub("no-such-program"), {}, dir.path()));
  unsetenv("DEMO_GAME_SECONDS");
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(SharedContractTest, WindowsAreFoundByClassAndTitleAndGetPostsInOrder) {
  TempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const std::string title = std::string(kGbkName) + "-shared-contract";
  std::mutex mutex;
  std::vector<platform::WindowMessage> got;
  {
    platform::WindowEndpoint endpoint;
    ASSERT_TRUE(
        endpoint.Open(platform::kDialogWindowClass, title, [&](const platform::WindowMessage& m) {
          std::lock_guard<std::mutex> lock(mutex);
          got.push_back(m);
        }));
    platform::WindowEndpoint twin;
    EXPECT_FALSE(twin.Open(platform::kDialogWindowClass, title, [](auto&) {}))
        << "one live window per class and title";
    EXPECT_FALSE(platform::FindWindowEndpoint("OtherClass", title).valid());
    platform::WindowHandle found =
        platform::FindWindowEndpoint(platform::kDialogWindowClass, title);
    ASSERT_TRUE(found.valid());
    // The downloader's command (WM_COMMAND, id 1236), then its progress.
    for (int code = 0; code < 3; ++code) {
      EXPECT_TRUE(platform::PostWindowMessage(found, 0x111, 1236, code));
    }
    EXPECT_TRUE(platform::PostWindowMessage(found, 0x400 + 211, 0, 1000));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return got.size() >= 4;
    }));
  }
  ASSERT_EQ(got.size(), 4u);
  for (int code = 0; code < 3; ++code) {
    EXPECT_EQ(got[code].message, 0x111u);
    EXPECT_EQ(got[code].wparam, 1236);
    EXPECT_EQ(got[code].lparam, code);
  }
  EXPECT_EQ(got[3].message, 0x400u + 211);
  EXPECT_EQ(got[3].lparam, 1000);
  EXPECT_FALSE(platform::FindWindowEndpoint(platform::kDialogWindowClass, title).valid())
      << "a closed window is gone";
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
