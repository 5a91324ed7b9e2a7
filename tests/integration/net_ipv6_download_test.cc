// Downloads from an nginx that listens on IPv6 loopback only: by the
// bracketed literal and by a host name with addresses of both families,
// resumed as over IPv4.
#include <gtest/gtest.h>

#include "tests/net/download_harness.h"
#include "tests/support/nginx_server.h"

namespace {

using net_test::DownloadHarness;
using testing_support::NginxServer;
using testing_support::ReadFileOrEmpty;

class Ipv6DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = net_test::RandomBytes(2 * 1024 * 1024 + 5);
    work_.WriteFile("www/a.bin", data_);
    nginx_ = std::make_unique<NginxServer>(work_.Sub("www"), work_.Sub("nginx"), "", "::1");
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
  }

  testing_support::TempDir work_;
  std::string data_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(Ipv6DownloadTest, BracketedLiteralResumesWithARange) {
  ASSERT_EQ(nginx_->Url("/a.bin").substr(0, 13), "http://[::1]:");
  DownloadHarness h;
  const size_t have = 700 * 1024 + 1;
  h.dir.WriteFile("out/a.bin", data_.substr(0, have));
  EXPECT_EQ(h.Run(nginx_->Url("/a.bin")), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
  auto log = nginx_->WaitForLog(1);
  ASSERT_EQ(log.size(), 1u);
  auto fields = NginxServer::Fields(log[0]);
  EXPECT_EQ(fields[0], "GET /a.bin HTTP/1.1");
  EXPECT_EQ(fields[1], "206");
  EXPECT_EQ(fields[3], "bytes=" + std::to_string(have) + "-");
}

TEST_F(Ipv6DownloadTest, NameWithBothFamiliesFallsFromRefusedIpv4ToIpv6) {
  net::DownloadSettings settings;
  // Long enough that waiting on the refused address instead of moving on
  // would outlast the run's limit.
  settings.connect_timeout_ms = 120000;
  std::vector<std::string> asked;
  settings.resolve = [&asked](const std::string& host, std::vector<std::string>* addresses) {
    asked.push_back(host);
    if (host != "dual.test") return false;
    *addresses = {"127.0.0.1", "::1"};
    return true;
  };
  DownloadHarness h(settings);
  std::string url = "http://dual.test:" + std::to_string(nginx_->port()) + "/a.bin";
  EXPECT_EQ(h.Run(url, false, 30000), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
  EXPECT_EQ(asked, std::vector<std::string>{"dual.test"});
  EXPECT_TRUE(h.boxes.boxes().empty());
}

}  // namespace
