// Text drawing of the console front-end.
#include "ui/console/console_renderer.h"

#include "engine/user_texts.h"
#include "platform/clock.h"

namespace ui {
namespace {

constexpr int kBarCells = 30;
constexpr uint64_t kRedrawIntervalMs = 200;

}  // namespace

ConsoleRenderer::ConsoleRenderer(std::ostream& out, std::function<uint64_t()> now_ms, bool in_place)
    : out_(out),
      now_ms_(now_ms ? std::move(now_ms) : [] { return platform::NowMs(); }),
      in_place_(in_place) {}

std::string ConsoleRenderer::ProgressLine(const ConsoleView& view, int width) {
  int percent = view.Percent();
  int filled = percent * width / 100;
  std::string line = "[";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(width - filled), '-');
  line += "] ";
  std::string number = std::to_string(percent);
  line.append(number.size() < 3 ? 3 - number.size() : 0, ' ');
  line += number + "%";
  if (!view.rate().empty()) line += "  " + view.rate();
  if (view.remaining_kb() >= 0) {
    // A full bar has nothing left to come, whatever the last report said.
    int64_t remaining = percent >= 100 ? 0 : view.remaining_kb();
    line += "  " + engine::ProgressDetailText(remaining, view.rate_bytes());
  }
  return line;
}

void ConsoleRenderer::Finish() {
  if (!bar_open_) return;
  out_ << '\n';
  out_.flush();
  bar_open_ = false;
  bar_length_ = 0;
}

void ConsoleRenderer::Line(std::string_view text) {
  Finish();
  out_ << text << '\n';
  out_.flush();
}

void ConsoleRenderer::Show(const ConsoleView& view, unsigned change) {
  if (change & ConsoleView::kStatus) {
    Line(view.status());
    last_tenth_ = -1;
  }
  if (change & ConsoleView::kVersions) {
    std::string versions = view.game_version_label();
    if (!view.latest_version_label().empty()) versions += "    " + view.latest_version_label();
    // Said once per change: a patch's end sends both labels, often unchanged.
    if (versions != last_versions_) Line(versions);
    last_versions_ = versions;
  }
  if ((change & ConsoleView::kProgress) && !in_place_) {
    int tenth = view.Percent() / 10;
    if (tenth == last_tenth_) return;
    last_tenth_ = tenth;
    Line(ProgressLine(view, kBarCells));
    return;
  }
  if (change & ConsoleView::kProgress) {
    uint64_t now = now_ms_();
    bool complete = view.Percent() >= 100;
    if (drawn_once_ && !complete && now - last_bar_ms_ < kRedrawIntervalMs) return;
    drawn_once_ = true;
    last_bar_ms_ = now;
    std::string line = ProgressLine(view, kBarCells);
    size_t length = line.size();
    // Blanks cover what a longer earlier line left behind.
    if (bar_length_ > length) line.append(bar_length_ - length, ' ');
    out_ << '\r' << line;
    out_.flush();
    bar_open_ = true;
    bar_length_ = length;
  }
}

}  // namespace ui
