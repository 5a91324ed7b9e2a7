// Downloads from a real nginx on loopback: whole files, resume, a complete
// file, a missing file on the first mirror, redirects, a refusing mirror.
#include <gtest/gtest.h>

#include "platform/socket.h"
#include "tests/net/download_harness.h"
#include "tests/support/nginx_server.h"
#include "window/notifications.h"

namespace {

using net_test::DownloadHarness;
using net_test::HasStatus;
using testing_support::NginxServer;
using testing_support::ReadFileOrEmpty;

class NginxDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = net_test::RandomBytes(3 * 1024 * 1024 + 17);
    h_.dir.WriteFile("www/a.bin", data_);
    h_.dir.WriteFile("www/new/Other.BIN", data_);
    nginx_ = std::make_unique<NginxServer>(
        h_.dir.Sub("www"), h_.dir.Sub("nginx"),
        "location = /old/Name.bin { absolute_redirect off; return 302 /new/Other.BIN; }\n"
        "location = /abs/Name.bin { return 301 /new/Other.BIN; }");
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
  }

  // The access log entry `index` split into request, status, bytes, range.
  std::vector<std::string> Entry(size_t index) {
    auto log = nginx_->WaitForLog(index + 1);
    if (log.size() <= index) return {"", "", "", ""};
    return NginxServer::Fields(log[index]);
  }

  DownloadHarness h_;
  std::string data_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(NginxDownloadTest, WholeFileWithStatusSizeAndProgress) {
  std::string url = nginx_->Url("/a.bin");
  EXPECT_EQ(h_.Run(url), 1);
  EXPECT_EQ(h_.http->local_path(), h_.OutPath("a.bin"));
  EXPECT_TRUE(ReadFileOrEmpty(h_.OutPath("a.bin")) == data_);
  auto statuses = h_.window.Texts(ui::UM_STATUS_TEXT);
  EXPECT_TRUE(HasStatus(statuses, "TryConnect"));
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_NE(statuses[1].find("WaitForDownload"), std::string::npos);
  EXPECT_EQ(statuses[1].substr(statuses[1].size() - url.size()), url);
  EXPECT_TRUE(HasStatus(statuses, "Downloading"));
  EXPECT_EQ(h_.window.Values(ui::UM_PROGRESS_RANGE), std::vector<int64_t>{int64_t(data_.size())});
  auto positions = h_.window.Values(ui::UM_PROGRESS_POS);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), int64_t(data_.size()));
  auto e = Entry(0);
  EXPECT_EQ(e[0], "GET /a.bin HTTP/1.1");
  EXPECT_EQ(e[1], "200");
  EXPECT_EQ(e[2], std::to_string(data_.size()));
  EXPECT_EQ(e[3], "-");
}

TEST_F(NginxDownloadTest, ResumeAsksOnlyForTheMissingBytes) {
  const size_t have = 1024 * 1024 + 3;
  h_.dir.WriteFile("out/a.bin", data_.substr(0, have));
  EXPECT_EQ(h_.Run(nginx_->Url("/a.bin"), true), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h_.OutPath("a.bin")) == data_);
  auto e = Entry(0);
  EXPECT_EQ(e[1], "206");
  EXPECT_EQ(e[2], std::to_string(data_.size() - have));
  EXPECT_EQ(e[3], "bytes=" + std::to_string(have) + "-");
}

TEST_F(NginxDownloadTest, CompleteLocalFileMeets416AndCountsAsDone) {
  h_.dir.WriteFile("out/a.bin", data_);
  EXPECT_EQ(h_.Run(nginx_->Url("/a.bin")), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h_.OutPath("a.bin")) == data_);
  EXPECT_EQ(Entry(0)[1], "416");
  auto positions = h_.window.Values(ui::UM_PROGRESS_POS);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), int64_t(data_.size()));
}

TEST_F(NginxDownloadTest, MissingFileMovesToTheNextMirror) {
  EXPECT_EQ(h_.Run(nginx_->Url("/missing.bin") + "," + nginx_->Url("/a.bin")), 1);
  EXPECT_EQ(h_.http->local_path(), h_.OutPath("a.bin"));
  EXPECT_TRUE(ReadFileOrEmpty(h_.OutPath("a.bin")) == data_);
  EXPECT_EQ(Entry(0)[1], "404");
  EXPECT_EQ(Entry(1)[1], "200");
}

TEST_F(NginxDownloadTest, RedirectsKeepTheListItemsFileName) {
  for (const char* path : {"/old/Name.bin", "/abs/Name.bin"}) {
    DownloadHarness h;
    EXPECT_EQ(h.Run(nginx_->Url(path)), 1) << path;
    EXPECT_EQ(h.http->local_path(), h.OutPath("Name.bin"));
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("Name.bin")) == data_) << path;
  }
  auto log = nginx_->WaitForLog(4);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(NginxServer::Fields(log[0])[1], "302");
  EXPECT_EQ(NginxServer::Fields(log[1])[0], "GET /new/Other.BIN HTTP/1.1");
  EXPECT_EQ(NginxServer::Fields(log[2])[1], "301");
  EXPECT_EQ(NginxServer::Fields(log[3])[0], "GET /new/Other.BIN HTTP/1.1");
}

TEST_F(NginxDownloadTest, RefusingFirstMirrorFailsOverToTheSecond) {
  uint16_t closed;
  {
    platform::Socket probe = platform::Socket::Listen(0);
    closed = probe.LocalPort();
  }
  std::string list =
      "http://127.0.0.1:" + std::to_string(closed) + "/a.bin," + nginx_->Url("/a.bin");
  EXPECT_EQ(h_.Run(list), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h_.OutPath("a.bin")) == data_);
  auto statuses = h_.window.Texts(ui::UM_STATUS_TEXT);
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_NE(statuses[0].find("TryConnect"), std::string::npos);
  EXPECT_NE(statuses[1].find("ConnectFail"), std::string::npos);
  EXPECT_NE(statuses[2].find("TryConnect"), std::string::npos);
}

}  // namespace
