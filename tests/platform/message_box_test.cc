// Message boxes: scripted answers, the handler, the cancelling answer, trace.
#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/terminal.h"
#include "platform/trace.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::Answer;
using platform::Buttons;

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LAUNCHER_TRACE", dir_.Sub("trace").c_str(), 1);
    platform::ResetTrace();
  }
  void TearDown() override {
    unsetenv("LAUNCHER_ANSWERS");
    unsetenv("LAUNCHER_TRACE");
    platform::ResetScriptedAnswers();
    platform::ResetTrace();
    platform::SetBoxHandler(nullptr);
  }
  testing_support::TempDir dir_;
};

TEST_F(MessageBoxTest, ScriptedAnswersComeInOrderThenTheHandlerAnswers) {
  setenv("LAUNCHER_ANSWERS", "retry, Cancel ,yes,bogus", 1);
  platform::ResetScriptedAnswers();
  int handled = 0;
  platform::SetBoxHandler([&](std::string_view, std::string_view, Buttons, const void*) {
    ++handled;
    return Answer::kIgnore;
  });
  EXPECT_EQ(platform::ShowMessageBox("t", "T", Buttons::kRetryCancel), Answer::kRetry);
  EXPECT_EQ(platform::ShowMessageBox("t", "T", Buttons::kRetryCancel), Answer::kCancel);
  // "yes" doesn't fit Abort/Retry/Ignore: the cancelling answer.
  EXPECT_EQ(platform::ShowMessageBox("t", "T", Buttons::kAbortRetryIgnore), Answer::kAbort);
  EXPECT_EQ(platform::ShowMessageBox("t", "T", Buttons::kYesNo), Answer::kNo);  // unknown word
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(platform::ShowMessageBox("t", "T", Buttons::kAbortRetryIgnore), Answer::kIgnore);
  EXPECT_EQ(handled, 1);
}

TEST_F(MessageBoxTest, WithoutAnswersOrTerminalTheCancellingAnswerIsTaken) {
  // The product's own check: under Wine the C run-time's isatty takes
  // /dev/null, a character device, for a terminal.
  if (platform::IsTerminal(platform::Stream::kInput)) {
    GTEST_SKIP() << "standard input is a terminal";
  }
  EXPECT_EQ(platform::ShowMessageBox("a", "b", Buttons::kOk), Answer::kOk);
  EXPECT_EQ(platform::ShowMessageBox("a", "b", Buttons::kYesNo), Answer::kNo);
  EXPECT_EQ(platform::ShowMessageBox("a", "b", Buttons::kRetryCancel), Answer::kCancel);
  EXPECT_EQ(platform::ShowMessageBox("a", "b", Buttons::kAbortRetryIgnore), Answer::kAbort);
  EXPECT_EQ(platform::ShowMessageBox("a", "b", Buttons::kOkCancel), Answer::kCancel);
}

TEST_F(MessageBoxTest, BoxesAreTracedWithEscapedFields) {
  setenv("LAUNCHER_ANSWERS", "retry", 1);
  platform::ResetScriptedAnswers();
  platform::ShowMessageBox("line1\r\nline2\tx\\y", " Message:", Buttons::kRetryCancel);
  EXPECT_EQ(testing_support::ReadFileOrEmpty(dir_.Sub("trace")),
            "box\t Message:\tline1\r\\nline2\\tx\\\\y\tretrycancel\tretry\n");
}

}  // namespace
