// Shared pieces of the download tests: a folder for downloads, a client
// wired to a recording window, message boxes answered Retry and recorded,
// and a bounded run of one download.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/http_socket.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/support/box_recorder.h"
#include "tests/support/temp_dir.h"
#include "window/recording_window.h"

namespace net_test {

// `size` bytes that differ from position to position.
inline std::string RandomBytes(size_t size, uint32_t seed = 1) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// True when some status text holds `key` (the text table is not loaded in
// tests, so each text names its key).
inline bool HasStatus(const std::vector<std::string>& statuses, const std::string& key) {
  for (const auto& s : statuses) {
    if (s.find(key) != std::string::npos) return true;
  }
  return false;
}

struct DownloadHarness {
  explicit DownloadHarness(net::DownloadSettings settings = {}) {
    settings.output_dir = dir.Sub("out");
    platform::MakeDirectory(settings.output_dir);
    http = std::make_unique<net::HttpSocket>(settings);
    http->set_window(&window);
  }

  std::string OutPath(const std::string& name) const { return dir.Sub("out/" + name); }

  // Runs one download; fails the test and aborts it when it takes longer
  // than `limit_ms`. Returns the result.
  int Run(const std::string& list, bool cache_allowed = false, uint64_t limit_ms = 30000) {
    EXPECT_TRUE(http->Download(list, cache_allowed));
    uint64_t start = platform::NowMs();
    while (http->running() && platform::NowMs() - start < limit_ms) platform::SleepMs(10);
    if (http->running()) {
      ADD_FAILURE() << "download of " << list << " did not end";
      http->set_abort(true);
    }
    return http->Wait();
  }

  testing_support::TempDir dir;
  ui::RecordingWindow window;
  testing_support::BoxRecorder boxes{platform::Answer::kRetry};
  std::unique_ptr<net::HttpSocket> http;
};

}  // namespace net_test
