// ReportError: the message layout with and without a system error, the cut
// at 1023 characters, the box it shows, and the end of the process on No.
#include "core/report_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/file_helpers.h"
#include "platform/error.h"
#include "tests/support/box_recorder.h"

namespace core {
namespace {

using testing_support::BoxRecorder;

TEST(ReportErrorTest, MessageLayout) {
  EXPECT_EQ(BuildReportMessage("MemCache node corruption!", {}, 0),
            "MemCache node corruption!\r\nContinue?");
  EXPECT_EQ(BuildReportMessage("Couldn't open file : %s", {"a/x.epk"}, ENOENT),
            "Couldn't open file : a/x.epk\r\nSystemCode:" + std::to_string(ENOENT) +
                " Info:" + platform::ErrorText(ENOENT) + "\r\nContinue?");
  // Without arguments a table text is shown as it stands.
  EXPECT_EQ(BuildReportMessage("50% done %s", {}, 0), "50% done %s\r\nContinue?");
  EXPECT_NE(BuildReportMessage("x", {}, EACCES).find("Info:" + platform::ErrorText(EACCES)),
            std::string::npos);
}

TEST(ReportErrorTest, LongMessagesAreCutButKeepTheQuestion) {
  std::string chinese;
  for (int i = 0; i < 2000; ++i) chinese += "\xE4\xB8\xAD";  // one unit each
  std::string message = BuildReportMessage(chinese, {}, 0);
  EXPECT_EQ(message, chinese.substr(0, 3 * (1023 - 11)) + "\r\nContinue?");
  std::string emoji;
  for (int i = 0; i < 600; ++i) emoji += "\xF0\x9F\x98\x80";  // two units each
  message = BuildReportMessage(emoji, {}, 0);
  EXPECT_EQ(message, emoji.substr(0, 4 * 506) + "\r\nContinue?");
}

TEST(ReportErrorTest, YesReturnsAndShowsTheBox) {
  BoxRecorder boxes(platform::Answer::kYes);
  int window = 0;
  SetMainWindow(&window);
  EXPECT_EQ(ReportSystemError(EACCES, "Couldn't read file : %s", {"f"}), kReportYes);
  SetMainWindow(nullptr);
  auto shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, " Message:");
  EXPECT_EQ(shown[0].buttons, platform::Buttons::kYesNo);
  EXPECT_EQ(shown[0].owner, &window);
  EXPECT_EQ(shown[0].text, BuildReportMessage("Couldn't read file : %s", {"f"}, EACCES));
}

TEST(ReportErrorTest, ASystemCodeIsShownOnlyWhenASystemCallFailed) {
  BoxRecorder boxes(platform::Answer::kYes);
  // A code left over from an earlier, unrelated call is not shown.
  platform::SetLastError(EEXIST);
  ReportError("MemCache node corruption!");
  // A code captured at the failed call is.
  std::string missing = "/nonexistent-folder-of-this-test/x.ini";
  ReadWholeFile(nullptr, 0, missing);
  auto shown = boxes.boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "MemCache node corruption!\r\nContinue?");
  EXPECT_EQ(shown[1].text, BuildReportMessage("Couldn't open file : %s", {missing}, ENOENT));
}

TEST(ReportErrorDeathTest, NoEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BoxRecorder boxes(platform::Answer::kNo);
        ReportError("Fatal");
        std::_Exit(0);  // not reached
      },
      ::testing::ExitedWithCode(kReportNoExitCode), "");
  // A scripted No (LAUNCHER_ANSWERS) ends it the same way.
  EXPECT_EXIT(
      {
        setenv("LAUNCHER_ANSWERS", "no", 1);
        platform::ResetScriptedAnswers();
        ReportError("Fatal");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(kReportNoExitCode), "");
}

}  // namespace
}  // namespace core
