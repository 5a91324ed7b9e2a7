// The speed limit against nginx on loopback: a limited download is never
// faster than the limit allows and shows the real rate; a paced wait is no
// stall, and an abort still ends a paced download promptly.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/token_bucket.h"
#include "tests/net/download_harness.h"
#include "tests/support/nginx_server.h"
#include "window/notifications.h"

namespace {

using net_test::DownloadHarness;
using net_test::HasStatus;
using testing_support::NginxServer;
using testing_support::ReadFileOrEmpty;

class RateLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = net_test::RandomBytes(2560 * 1024);
    work_.WriteFile("www/a.bin", data_);
    work_.WriteFile("www/small.bin", data_.substr(0, 12 * 1024));
    nginx_ = std::make_unique<NginxServer>(work_.Sub("www"), work_.Sub("nginx"));
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
  }

  testing_support::TempDir work_;
  std::string data_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(RateLimitTest, NeverFasterThanTheLimitAndTheShownRateIsTheRealOne) {
  net::DownloadSettings settings;
  const uint64_t rate = 1u << 20;
  settings.max_bytes_per_second = rate;
  DownloadHarness h(settings);
  uint64_t start = platform::NowMs();
  EXPECT_EQ(h.Run(nginx_->Url("/a.bin")), 1);
  uint64_t elapsed_ms = platform::NowMs() - start;
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
  // The bucket starts empty and holds one burst at most, so the whole file
  // can't arrive sooner than this, however fast the machine.
  uint64_t least_ms = (data_.size() - net::TokenBucket::BurstBytes(rate)) * 1000 / rate;
  EXPECT_GE(elapsed_ms, least_ms);
  // Each shown rate counts bytes received in one second (a little more when
  // the counter rolls late): never much above the limit, and not zero
  // throughout.
  auto rates = h.window.Values(ui::UM_DOWNLOAD_RATE);
  ASSERT_FALSE(rates.empty());
  int64_t highest = *std::max_element(rates.begin(), rates.end());
  EXPECT_LE(highest, static_cast<int64_t>(rate * 1.2));
  EXPECT_GT(highest, static_cast<int64_t>(rate / 2));
}

TEST_F(RateLimitTest, SlowPacingIsNoStallAndAnAbortEndsItPromptly) {
  net::DownloadSettings settings;
  settings.max_bytes_per_second = 8 * 1024;
  // Far below a paced download's length: pacing must not look like a stall.
  settings.stall_timeout_ms = 400;
  {
    DownloadHarness h(settings);
    EXPECT_EQ(h.Run(nginx_->Url("/small.bin")), 1);
    EXPECT_EQ(ReadFileOrEmpty(h.OutPath("small.bin")), data_.substr(0, 12 * 1024));
    EXPECT_FALSE(HasStatus(h.window.Texts(ui::UM_STATUS_TEXT), "AbnormalDisconnect"));
  }
  settings.max_bytes_per_second = 1024;
  DownloadHarness h(settings);
  ASSERT_TRUE(h.http->Download(nginx_->Url("/a.bin"), false));
  uint64_t start = platform::NowMs();
  while (ReadFileOrEmpty(h.OutPath("a.bin")).size() == 0 && platform::NowMs() - start < 10000) {
    platform::SleepMs(10);
  }
  platform::SleepMs(200);
  uint64_t abort_at = platform::NowMs();
  h.http->set_abort(true);
  EXPECT_EQ(h.http->Wait(), 0);
  EXPECT_LT(platform::NowMs() - abort_at, 1000u);
  EXPECT_LT(ReadFileOrEmpty(h.OutPath("a.bin")).size(), 16u * 1024);
}

}  // namespace
