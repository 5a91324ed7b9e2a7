// The page's boxes in the Windows window, reachable without an HTML
// engine: alert() and confirm() go through the platform's box service
// with the buttons their box type asks for, and confirm() hears the
// player's choice; the window's own boxes show the buttons asked for.
#include "ui/win32/page_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/support/temp_dir.h"
#include "ui/win32/box_types.h"

namespace {

using platform::Answer;
using platform::Buttons;

class Win32PageBoxTest : public ::testing::Test {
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
  std::string Traced() {
    std::ifstream in(dir_.Sub("trace"));
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  testing_support::TempDir dir_;
};

TEST_F(Win32PageBoxTest, ConfirmAsksOkCancelAndReturnsThePlayersChoice) {
  // As the browser asks: confirm() with a question mark, alert() with a
  // warning sign.
  const UINT confirm = MB_OKCANCEL | MB_ICONQUESTION;
  setenv("LAUNCHER_ANSWERS", "cancel,ok,ok", 1);
  platform::ResetScriptedAnswers();
  EXPECT_EQ(ui::win32::AnswerPageBox("Read on?", confirm, nullptr), IDCANCEL);
  EXPECT_EQ(ui::win32::AnswerPageBox("Read on?", confirm, nullptr), IDOK);
  EXPECT_EQ(ui::win32::AnswerPageBox("Hello", MB_OK | MB_ICONWARNING, nullptr), IDOK);
  std::string trace = Traced();
  EXPECT_NE(trace.find("box\tCaption\tRead on?\tokcancel\tcancel\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("box\tCaption\tRead on?\tokcancel\tok\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("box\tCaption\tHello\tok\tok\n"), std::string::npos) << trace;
}

TEST_F(Win32PageBoxTest, TheWindowsBoxHandlerGetsOkCancelAndItsAnswerGoesBack) {
  Buttons asked = Buttons::kOk;
  const void* owner = nullptr;
  platform::SetBoxHandler([&](std::string_view, std::string_view, Buttons buttons, const void* o) {
    asked = buttons;
    owner = o;
    return Answer::kCancel;
  });
  int window = 0;
  EXPECT_EQ(ui::win32::AnswerPageBox("Leave?", MB_OKCANCEL, &window), IDCANCEL);
  EXPECT_EQ(asked, Buttons::kOkCancel);
  EXPECT_EQ(owner, &window);
}

TEST(Win32BoxTypesTest, EveryButtonSetHasTheBoxTypeThatShowsIt) {
  const struct {
    Buttons buttons;
    UINT type;
  } cases[] = {{Buttons::kOk, MB_OK},
               {Buttons::kYesNo, MB_YESNO},
               {Buttons::kRetryCancel, MB_RETRYCANCEL},
               {Buttons::kAbortRetryIgnore, MB_ABORTRETRYIGNORE},
               {Buttons::kOkCancel, MB_OKCANCEL}};
  for (const auto& c : cases) {
    EXPECT_EQ(ui::win32::BoxTypeFor(c.buttons), c.type) << platform::ButtonsName(c.buttons);
    // Icons and the default button don't change what is asked.
    EXPECT_EQ(ui::win32::ButtonsForBoxType(c.type | MB_ICONQUESTION | MB_DEFBUTTON2), c.buttons)
        << platform::ButtonsName(c.buttons);
  }
  // Sets the platform's boxes lack fall back to OK.
  EXPECT_EQ(ui::win32::ButtonsForBoxType(MB_YESNOCANCEL), Buttons::kOk);
  EXPECT_EQ(ui::win32::ButtonsForBoxType(MB_CANCELTRYCONTINUE), Buttons::kOk);
}

}  // namespace
