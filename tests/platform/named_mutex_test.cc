// Named mutexes: one holder, probes that never take the mark, release on death.
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1); }
  testing_support::TempDir dir_;
};

TEST_F(NamedMutexTest, SecondCreateSeesTheFirstAndProbingDoesNotTakeIt) {
  platform::NamedMutex first;
  bool exists = true;
  ASSERT_TRUE(first.Create("Zemra_launcher", &exists));
  EXPECT_FALSE(exists);
  EXPECT_TRUE(first.held());
  // flock is per open file description, so a second open in this process
  // behaves like another process.
  platform::NamedMutex second;
  ASSERT_TRUE(second.Create("Zemra_launcher", &exists));
  EXPECT_TRUE(exists);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(platform::MutexExists("Zemra_launcher"));
  EXPECT_TRUE(first.held());
  first.Release();
  EXPECT_FALSE(platform::MutexExists("Zemra_launcher"));
}

TEST_F(NamedMutexTest, MarkVanishesWhenTheHolderDies) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    platform::NamedMutex held;
    bool exists;
    held.Create("Zemra_client", &exists);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_TRUE(platform::MutexExists("Zemra_client"));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(platform::MutexExists("Zemra_client"));
}

TEST_F(NamedMutexTest, NameBytesAreEscapedIntoOneFileName) {
  std::string gbk = "\xCE\xA2\xB6\xCB/../x";
  std::string path = platform::RuntimeObjectPath("mutex-", gbk);
  EXPECT_EQ(path, dir_.path() + "/mutex-%CE%A2%B6%CB%2F..%2Fx");
  EXPECT_EQ(platform::RuntimeObjectPath("", ".."), dir_.path() + "/%2E..");
}

}  // namespace
