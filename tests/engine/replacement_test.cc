// The copy of the replacement mode: the new program replaces the old file
// as a whole, keeps its mode bits, retries failures and then asks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/self_update.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFileOrEmpty;
using testing_support::TempDir;

class ReplaceProgramImageTest : public testing::Test {
 protected:
  void SetUp() override {
    target_ = dir_.WriteFile("launcher.x86_64", "old program");
    ASSERT_TRUE(platform::SetFileMode(target_, 0750));
    setenv("LAUNCHER_TRACE", dir_.Sub("trace.log").c_str(), 1);
    platform::ResetTrace();
  }
  void TearDown() override {
    platform::ClearFaultPlan();
    unsetenv("LAUNCHER_TRACE");
    unsetenv("LAUNCHER_ANSWERS");
    platform::ResetTrace();
    platform::ResetScriptedAnswers();
  }
  void Answers(const char* words) {
    setenv("LAUNCHER_ANSWERS", words, 1);
    platform::ResetScriptedAnswers();
  }
  size_t Boxes() {
    std::string trace = ReadFileOrEmpty(dir_.Sub("trace.log"));
    size_t count = 0;
    for (size_t at = trace.find("box\t"); at != std::string::npos;
         at = trace.find("box\t", at + 1)) {
      ++count;
    }
    return count;
  }

  TempDir dir_;
  std::string target_;
  const std::string image_ = std::string(100000, 'n') + "new program";
};

TEST_F(ReplaceProgramImageTest, ReplacesTheWholeFileKeepingItsMode) {
  ASSERT_TRUE(engine::ReplaceProgramImage(target_, image_.data(), image_.size()));
  EXPECT_EQ(ReadFileOrEmpty(target_), image_);
  EXPECT_EQ(platform::FileMode(target_), 0750);
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListDirectory(dir_.path(), &names));
  for (const std::string& name : names) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

TEST_F(ReplaceProgramImageTest, AFailureIsRetriedQuietlyWithinTheRetryTime) {
  platform::FaultPlan plan;
  plan.kind = platform::FaultKind::kFailWrite;
  plan.at = 1;
  platform::SetFaultPlan(plan);
  ASSERT_TRUE(engine::ReplaceProgramImage(target_, image_.data(), image_.size(), 5000));
  EXPECT_EQ(ReadFileOrEmpty(target_), image_);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(ReplaceProgramImageTest, AfterTheRetryTimeEveryFailureAsksUntilCancel) {
  platform::FaultPlan plan;
  plan.kind = platform::FaultKind::kFailWrite;
  plan.at = 1;
  plan.sticky = true;
  platform::SetFaultPlan(plan);
  Answers("retry,retry,cancel");
  EXPECT_FALSE(engine::ReplaceProgramImage(target_, image_.data(), image_.size(), 200));
  EXPECT_EQ(Boxes(), 3u);
  EXPECT_NE(ReadFileOrEmpty(dir_.Sub("trace.log")).find(target_), std::string::npos);
  EXPECT_EQ(ReadFileOrEmpty(target_), "old program");
  EXPECT_EQ(platform::FileMode(target_), 0750);
}

TEST_F(ReplaceProgramImageTest, RetryAfterTheBoxSucceedsOnceTheFileIsFree) {
  platform::FaultPlan plan;
  plan.kind = platform::FaultKind::kFailRename;
  plan.at = 1;
  platform::SetFaultPlan(plan);
  Answers("retry");
  ASSERT_TRUE(engine::ReplaceProgramImage(target_, image_.data(), image_.size(), 0));
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(ReadFileOrEmpty(target_), image_);
}

}  // namespace
