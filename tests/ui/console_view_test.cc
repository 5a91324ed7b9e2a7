// The window's handling of each notification (in the console's view of it)
// and the console's text drawing.
#include "ui/console/console_view.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/launcher_table.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"
#include "ui/console/console_renderer.h"
#include "window/notifications.h"

namespace ui {
namespace {

class ConsoleViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static testing_support::TempDir dir;
    std::string table = std::string("\xFF\xFE") + core::Utf8ToUtf16LeBytes(
                                                      "GameVersion=Game version: %s\r\n"
                                                      "LatestGameVersion=Latest: %s\r\n"
                                                      "DownloadProgress=%.1f KiB/s\r\n");
    ASSERT_TRUE(core::LoadLauncherTable(dir.WriteFile("launcher_table.ini", table)));
  }
  static Notification N(uint32_t message, int64_t w, int64_t l = 0) { return {message, w, l, {}}; }
  static Notification T(uint32_t message, std::string text) { return {message, 0, 0, text}; }

  ConsoleView view_;
};

TEST_F(ConsoleViewTest, FirstState) {
  EXPECT_EQ(view_.status(), "state");
  EXPECT_EQ(view_.rate(), "progress");
  EXPECT_EQ(view_.game_version_label(), "GameVer");
  EXPECT_EQ(view_.latest_version_label(), "");
  EXPECT_EQ(view_.range_high(), 100);
  EXPECT_FALSE(view_.start_enabled());
}

TEST_F(ConsoleViewTest, StatusIsShownAsItStandsAndEmptiesTheRate) {
  view_.Apply(N(UM_DOWNLOAD_RATE, 1536, 40));
  EXPECT_EQ(view_.rate(), "1.5 KiB/s");  // 1536 bytes a second is the double 1.5
  EXPECT_EQ(view_.remaining_kb(), 40);
  EXPECT_EQ(view_.Apply(T(UM_STATUS_TEXT, "50%d done %s")), ConsoleView::kStatus);
  EXPECT_EQ(view_.status(), "50%d done %s");
  EXPECT_EQ(view_.rate(), "");
}

// Texts come from servers (an address in a status, a version): an ESC
// sequence, a carriage return or a line feed in one must not drive the
// terminal, and a remaining size past any download's must not overflow the
// time left.
TEST_F(ConsoleViewTest, TextsReachTheTerminalWithoutControlCharacters) {
  std::ostringstream out;
  ConsoleRenderer renderer(
      out, [] { return uint64_t{0}; }, false);
  const char* status =
      "a\x1b[2J\x1b]0;t\x07"
      "b\rc\nd\xc2\x9b"
      "1m\xc3\xa9";
  renderer.Show(view_, view_.Apply(T(UM_STATUS_TEXT, status)));
  renderer.Show(view_, view_.Apply(T(UM_GAME_VERSION, "1.0\x1b[31m")));
  renderer.Show(view_, view_.Apply(N(UM_DOWNLOAD_RATE, 1024, INT64_MAX)));
  EXPECT_EQ(view_.status(), "a?[2J?]0;t?b?c?d?1m\xc3\xa9");
  std::string text = out.str();
  EXPECT_EQ(text.rfind("a?[2J?]0;t?b?c?d?1m\xc3\xa9\nGame version: 1.0?[31m\n[", 0), 0u) << text;
  EXPECT_EQ(text.find_first_of("\x1b\r\x07"), std::string::npos) << text;
  EXPECT_NE(text.find(" left, about "), std::string::npos) << text;
}

TEST_F(ConsoleViewTest, ProgressRangeAndPosition) {
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_POS, 101)), ConsoleView::kNothing);  // above the bound
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_POS, -1)), ConsoleView::kNothing);
  EXPECT_EQ(view_.position(), 0);
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_POS, 40)), ConsoleView::kProgress);
  // A range alone changes no drawing; the next accepted position does.
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_RANGE, 1000)), ConsoleView::kNothing);
  EXPECT_EQ(view_.position(), 40);
  EXPECT_EQ(view_.Percent(), 4);
  view_.Apply(N(UM_PROGRESS_RANGE, 0));  // 0 to 0: only 0 is accepted
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_POS, 1)), ConsoleView::kNothing);
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_POS, 0)), ConsoleView::kProgress);
  view_.Apply(N(UM_PROGRESS_RANGE, -50));  // a negative bound gives -50 to 0
  EXPECT_EQ(view_.range_low(), -50);
  EXPECT_EQ(view_.Apply(N(UM_PROGRESS_POS, -20)), ConsoleView::kProgress);
}

TEST_F(ConsoleViewTest, VersionLabels) {
  EXPECT_EQ(view_.Apply(T(UM_GAME_VERSION, "1.0.0.1")), ConsoleView::kVersions);
  EXPECT_EQ(view_.game_version_label(), "Game version: 1.0.0.1");
  view_.Apply(T(UM_LATEST_GAME_VERSION, "1.0.0.3"));
  EXPECT_EQ(view_.latest_version_label(), "Latest: 1.0.0.3");
  EXPECT_EQ(view_.Apply(T(UM_LAUNCHER_VERSION, "2")), ConsoleView::kNothing);
  EXPECT_EQ(view_.Apply(T(UM_LATEST_LAUNCHER_VERSION, "3")), ConsoleView::kNothing);
}

TEST_F(ConsoleViewTest, DownloaderProgressUntilItsDataIsThere) {
  EXPECT_EQ(view_.Apply(N(UM_DOWNLOADER_PROGRESS, 0, 250)), ConsoleView::kProgress);
  EXPECT_EQ(view_.range_high(), 1000);
  EXPECT_EQ(view_.Percent(), 25);
  view_.Apply(N(UM_PROGRESS_RANGE, 100));
  view_.Apply(N(UM_DOWNLOADER_DONE, 0));
  EXPECT_EQ(view_.Apply(N(UM_DOWNLOADER_PROGRESS, 0, 500)), ConsoleView::kNothing);
  EXPECT_EQ(view_.range_high(), 100);
  EXPECT_EQ(view_.Apply(N(UM_UPDATE_DONE, 0)), ConsoleView::kUpdateDone);
  EXPECT_TRUE(view_.start_enabled());
  EXPECT_EQ(view_.status(), "state");  // the labels stay as they are
}

TEST_F(ConsoleViewTest, RendererDrawsLinesAndALimitedBar) {
  std::ostringstream out;
  uint64_t now = 1000;
  ConsoleRenderer renderer(out, [&] { return now; });
  renderer.Show(view_, view_.Apply(T(UM_STATUS_TEXT, "Downloading x")));
  view_.Apply(N(UM_DOWNLOAD_RATE, 2048, 7));
  renderer.Show(view_, view_.Apply(N(UM_PROGRESS_POS, 50)));
  now += 50;  // too soon for another drawing
  renderer.Show(view_, view_.Apply(N(UM_PROGRESS_POS, 60)));
  now += 50;
  renderer.Show(view_, view_.Apply(N(UM_PROGRESS_POS, 100)));  // the end is always drawn
  renderer.Finish();
  EXPECT_EQ(out.str(),
            "Downloading x\n"
            "\r[###############---------------]  50%  2.0 KiB/s  7 KiB left, about 4 s to go"
            "\r[##############################] 100%  2.0 KiB/s  0 KiB left, about 0 s to go\n");
}

TEST_F(ConsoleViewTest, RendererWritesATenthAtATimeWhenNotOnATerminal) {
  std::ostringstream out;
  ConsoleRenderer renderer(
      out, [] { return uint64_t{0}; }, /*in_place=*/false);
  renderer.Show(view_, view_.Apply(T(UM_STATUS_TEXT, "Downloading x")));
  for (int pos : {0, 5, 12, 19, 100}) renderer.Show(view_, view_.Apply(N(UM_PROGRESS_POS, pos)));
  renderer.Show(view_, view_.Apply(T(UM_STATUS_TEXT, "Checking")));
  renderer.Show(view_, view_.Apply(N(UM_PROGRESS_POS, 0)));
  renderer.Finish();
  EXPECT_EQ(out.str(),
            "Downloading x\n"
            "[------------------------------]   0%\n"
            "[###---------------------------]  12%\n"
            "[##############################] 100%\n"
            "Checking\n"
            "[------------------------------]   0%\n");
}

TEST_F(ConsoleViewTest, RendererSaysTheVersionsOncePerChange) {
  std::ostringstream out;
  ConsoleRenderer renderer(out, [] { return uint64_t{0}; });
  // The end of a patch sends both labels; only a change is a new line.
  for (const char* game : {"1.0", "1.1", "1.1", "1.2"}) {
    renderer.Show(view_, view_.Apply(T(UM_GAME_VERSION, game)));
    renderer.Show(view_, view_.Apply(T(UM_LATEST_GAME_VERSION, "1.2")));
  }
  EXPECT_EQ(out.str(),
            "Game version: 1.0\n"
            "Game version: 1.0    Latest: 1.2\n"
            "Game version: 1.1    Latest: 1.2\n"
            "Game version: 1.2    Latest: 1.2\n");
}

TEST_F(ConsoleViewTest, ProgressLineSaysSizeAndTimeLeftInBinaryUnits) {
  struct Case {
    int64_t rate_bytes, remaining_kib;
    const char* tail;
  } cases[] = {
      {1 << 20, 12 * 1024 + 307, "  12.3 MiB left, about 13 s to go"},
      {1024, 185, "  185 KiB left, about 3:05 to go"},
      {0, 3 << 20, "  3.0 GiB left, about ? to go"},  // a stall: the time is unknown
      {100, 5000, "  4.9 MiB left, about 14:13:20 to go"},
  };
  for (const Case& c : cases) {
    view_.Apply(N(UM_DOWNLOAD_RATE, c.rate_bytes, c.remaining_kib));
    std::string line = ConsoleRenderer::ProgressLine(view_, 10);
    EXPECT_EQ(line.substr(line.size() - std::string(c.tail).size()), c.tail) << line;
  }
  // The next file's smaller range before its first position: a full bar,
  // never one past its end.
  view_.Apply(N(UM_PROGRESS_RANGE, 1000));
  view_.Apply(N(UM_PROGRESS_POS, 800));
  view_.Apply(N(UM_PROGRESS_RANGE, 22));
  EXPECT_EQ(view_.Percent(), 100);
  EXPECT_EQ(ConsoleRenderer::ProgressLine(view_, 4).substr(0, 6), "[####]");
}

}  // namespace
}  // namespace ui
