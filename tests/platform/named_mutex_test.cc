// Named mutexes: one holder, probes that never take the mark, release on death.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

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

// The /tmp fallback: ROOT/launcher-<uid> is used only when it is a folder of
// this user, not a link, with mode 0700. Each case crafts the folder (or what
// stands in its place) under a fresh root.
TEST(PrivateFolderTest, UsesOnlyAFolderOfItsOwnWithMode0700) {
  const std::string leaf = "launcher-" + std::to_string(getuid());
  struct Case {
    const char* what;
    std::function<bool(const std::string& root, const std::string& dir)> craft;
    bool usable;
  };
  const Case cases[] = {
      {"missing (made now)", [](auto&, auto&) { return true; }, true},
      {"own folder, 0700", [](auto&, auto& d) { return mkdir(d.c_str(), 0700) == 0; }, true},
      {"own folder, 0755",
       [](auto&, auto& d) { return mkdir(d.c_str(), 0700) == 0 && chmod(d.c_str(), 0755) == 0; },
       false},
      {"own folder, 0770",
       [](auto&, auto& d) { return mkdir(d.c_str(), 0700) == 0 && chmod(d.c_str(), 0770) == 0; },
       false},
      {"link to a private folder",
       [](auto& r, auto& d) {
         return mkdir((r + "/real").c_str(), 0700) == 0 && symlink("real", d.c_str()) == 0;
       },
       false},
      {"dangling link",
       [](auto&, auto& d) { return symlink("/nonexistent-target", d.c_str()) == 0; }, false},
      {"plain file",
       [](auto&, auto& d) {
         int fd = open(d.c_str(), O_CREAT | O_WRONLY, 0700);
         return fd >= 0 && close(fd) == 0;
       },
       false},
  };
  for (const Case& c : cases) {
    testing_support::TempDir root;
    std::string dir = root.Sub(leaf);
    ASSERT_TRUE(c.craft(root.path(), dir)) << c.what;
    std::string why;
    std::string got = platform::PrivateFolderUnder(root.path(), &why);
    if (c.usable) {
      EXPECT_EQ(got, dir) << c.what << ": " << why;
      struct stat st;
      ASSERT_EQ(lstat(dir.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    } else {
      EXPECT_EQ(got, "") << c.what;
      EXPECT_NE(why.find(dir), std::string::npos) << c.what << ": " << why;
    }
  }
}

TEST(PrivateFolderTest, IsMadeWithMode0700WhateverTheUmask) {
  testing_support::TempDir root;
  mode_t old = umask(0277);
  std::string why;
  std::string got = platform::PrivateFolderUnder(root.path(), &why);
  umask(old);
  ASSERT_NE(got, "") << why;
  struct stat st;
  ASSERT_EQ(stat(got.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Another user's folder: as root the test can give it away; as anyone else
// it can't be made, and the case is skipped.
TEST(PrivateFolderTest, RefusesAFolderOfAnotherUser) {
  testing_support::TempDir root;
  std::string dir = root.Sub("launcher-" + std::to_string(getuid()));
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  uid_t other = getuid() == 65534 ? 65533 : 65534;
  if (chown(dir.c_str(), other, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "can't give a folder to another user here";
  }
  std::string why;
  EXPECT_EQ(platform::PrivateFolderUnder(root.path(), &why), "");
  EXPECT_NE(why.find("belongs to user " + std::to_string(other)), std::string::npos) << why;
}

// The real fallback, end to end, in a child with a /tmp of its own (a mount
// namespace, which needs root): with /tmp/launcher-<uid> open to others, no
// mutex is made there and standard error says why.
TEST(PrivateFolderTest, NamedObjectsRefuseAFallbackOpenToOthers) {
  testing_support::TempDir dir;
  std::string err_path = dir.Sub("stderr");
  int err = open(err_path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(err, 0);
  pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("none", "/tmp", "tmpfs", 0, nullptr) != 0) {
      _exit(77);
    }
    dup2(err, 2);
    unsetenv("XDG_RUNTIME_DIR");
    std::string fallback = "/tmp/launcher-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 || chmod(fallback.c_str(), 0777) != 0) _exit(2);
    platform::NamedMutex mutex;
    bool exists = false;
    if (mutex.Create("Zemra_launcher", &exists)) _exit(3);
    if (errno != EACCES) _exit(4);
    if (platform::RuntimeObjectPath("window-", "x") != "") _exit(5);
    _exit(access((fallback + "/mutex-Zemra_launcher").c_str(), F_OK) == 0 ? 6 : 0);
  }
  close(err);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string said = testing_support::ReadFileOrEmpty(err_path);
  EXPECT_NE(said.find("has mode 0777, not 0700"), std::string::npos) << said;
  EXPECT_NE(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
  // Said once, not at every named object.
  EXPECT_EQ(said.find("refusing", said.find("refusing") + 1), std::string::npos) << said;
}

}  // namespace
