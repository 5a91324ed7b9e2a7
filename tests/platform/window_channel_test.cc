// The window channel: finding an endpoint by class and title, delivering
// messages in order on the endpoint's thread, names as bytes, and endpoints
// left behind by a dead process.
#include "platform/window_channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using platform::WindowMessage;

// Collects what an endpoint delivers.
class Inbox {
 public:
  platform::WindowEndpoint::Handler Handler() {
    return [this](const WindowMessage& m) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(m);
      changed_.notify_all();
    };
  }
  // Waits (up to five seconds) for `count` messages.
  std::vector<WindowMessage> Wait(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WindowMessage> messages_;
};

class WindowChannelTest : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
  testing_support::TempDir runtime_;
};

const std::string kGbkTitle = "\xCE\xA2\xB6\xCB\xCF\xC2\xD4\xD8\xC6\xF7";

TEST_F(WindowChannelTest, DeliversPostedMessagesInOrderWithBothParameters) {
  Inbox inbox;
  platform::WindowEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(platform::kDialogWindowClass, kGbkTitle, inbox.Handler()));
  platform::WindowHandle window = platform::FindWindowEndpoint("#32770", kGbkTitle);
  ASSERT_TRUE(window.valid());
  const WindowMessage sent[] = {
      {0x111, 1236, 0}, {0x111, 1236, 2}, {1235, -1, 1000}, {7, INT64_MIN, INT64_MAX}};
  for (const WindowMessage& m : sent) {
    EXPECT_TRUE(platform::PostWindowMessage(window, m.message, m.wparam, m.lparam));
  }
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(platform::PostWindowMessage(window, 9, i, 0));
  std::vector<WindowMessage> got = inbox.Wait(204);
  ASSERT_EQ(got.size(), 204u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].message, sent[i].message);
    EXPECT_EQ(got[i].wparam, sent[i].wparam);
    EXPECT_EQ(got[i].lparam, sent[i].lparam);
  }
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[4 + i].wparam, i);
}

TEST_F(WindowChannelTest, ClassAndTitleAreMatchedExactlyAsBytes) {
  Inbox inbox;
  platform::WindowEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open("ab", "c", inbox.Handler()));
  EXPECT_TRUE(platform::FindWindowEndpoint("ab", "c").valid());
  EXPECT_FALSE(platform::FindWindowEndpoint("a", "bc").valid());
  EXPECT_FALSE(platform::FindWindowEndpoint("ab", "C").valid());
  EXPECT_FALSE(platform::FindWindowEndpoint("#32770", kGbkTitle).valid());
  // A title far longer than a socket address holds.
  std::string long_title(300, 'x');
  long_title += "\xE6\xB8\xB8";
  platform::WindowEndpoint long_endpoint;
  ASSERT_TRUE(long_endpoint.Open("#32770", long_title, inbox.Handler()));
  platform::WindowHandle window = platform::FindWindowEndpoint("#32770", long_title);
  ASSERT_TRUE(window.valid());
  EXPECT_TRUE(platform::PostWindowMessage(window, platform::kShowNormalMessage, 0, 0));
  std::vector<WindowMessage> got = inbox.Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, platform::kShowNormalMessage);
}

TEST_F(WindowChannelTest, WorksInARuntimeFolderTooLongForASocketAddress) {
  std::string deep = runtime_.path() + "/" + std::string(120, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  Inbox inbox;
  platform::WindowEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open("#32770", kGbkTitle, inbox.Handler()));
  platform::WindowHandle window = platform::FindWindowEndpoint("#32770", kGbkTitle);
  ASSERT_TRUE(window.valid());
  EXPECT_TRUE(platform::PostWindowMessage(window, 1235, 0, 500));
  std::vector<WindowMessage> got = inbox.Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].lparam, 500);
}

TEST_F(WindowChannelTest, OneLiveOwnerPerNameAndCloseRemovesIt) {
  Inbox inbox;
  platform::WindowEndpoint first, second;
  ASSERT_TRUE(first.Open("#32770", "Launcher", inbox.Handler()));
  EXPECT_FALSE(second.Open("#32770", "Launcher", inbox.Handler()));
  platform::WindowHandle window = platform::FindWindowEndpoint("#32770", "Launcher");
  first.Close();
  EXPECT_FALSE(first.is_open());
  EXPECT_FALSE(platform::FindWindowEndpoint("#32770", "Launcher").valid());
  EXPECT_FALSE(platform::PostWindowMessage(window, 1, 2, 3));
  EXPECT_FALSE(platform::PostWindowMessage(platform::WindowHandle{}, 1, 2, 3));
  EXPECT_TRUE(second.Open("#32770", "Launcher", inbox.Handler()));
}

TEST_F(WindowChannelTest, EndpointOfADeadProcessIsNotFoundAndIsTakenOver) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static platform::WindowEndpoint leaked;
    bool opened = leaked.Open("#32770", kGbkTitle, [](const WindowMessage&) {});
    _exit(opened ? 0 : 1);  // dies without closing
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(platform::FindWindowEndpoint("#32770", kGbkTitle).valid());
  Inbox inbox;
  platform::WindowEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open("#32770", kGbkTitle, inbox.Handler()));
  EXPECT_TRUE(
      platform::PostWindowMessage(platform::FindWindowEndpoint("#32770", kGbkTitle), 5, 6, 7));
  EXPECT_EQ(inbox.Wait(1).size(), 1u);
}

TEST_F(WindowChannelTest, ClosingDeliversWhatWasQueuedBefore) {
  // The handler holds the first message until Close has begun, so the
  // other two are still queued when the endpoint is asked to close.
  std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  bool first_in = false;
  std::vector<int64_t> got;
  platform::WindowEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open("#32770", "closing", [&](const WindowMessage& m) {
    std::unique_lock<std::mutex> lock(mutex);
    got.push_back(m.lparam);
    first_in = true;
    released_cv.notify_all();
    released_cv.wait(lock, [&] { return released; });
  }));
  platform::WindowHandle window = platform::FindWindowEndpoint("#32770", "closing");
  for (int64_t i = 1; i <= 3; ++i) ASSERT_TRUE(platform::PostWindowMessage(window, 1, 0, i));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(released_cv.wait_for(lock, std::chrono::seconds(5), [&] { return first_in; }));
  }
  std::thread releaser([&] {
    // Lets the handler go once Close has begun (the name is gone), or after
    // two seconds at the latest.
    for (int i = 0; i < 400 && platform::FindWindowEndpoint("#32770", "closing").valid(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    released_cv.notify_all();
  });
  endpoint.Close();
  releaser.join();
  EXPECT_EQ(got, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_FALSE(platform::PostWindowMessage(window, 1, 0, 4));
}

}  // namespace
