// Downloads over HTTPS from a real nginx with certificates of a test
// authority made at test time: whole files and resume, certificates that
// must be refused (the next mirror is used), and the redirect rule.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/tls.h"
#include "tests/net/download_harness.h"
#include "tests/support/nginx_server.h"
#include "tests/support/test_ca.h"
#include "window/notifications.h"

namespace {

using net_test::DownloadHarness;
using net_test::HasStatus;
using testing_support::NginxServer;
using testing_support::ReadFileOrEmpty;
using testing_support::ServerCertificate;
using testing_support::TempDir;
using testing_support::TestCa;

const char kRefused[] = "could not prove its identity";
const std::vector<std::string> kLocalNames = {"DNS:localhost", "IP:127.0.0.1"};

class HttpsDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ca_.ok()) << ca_.error();
    data_ = net_test::RandomBytes(2 * 1024 * 1024 + 29);
    h_.dir.WriteFile("www/a.bin", data_);
    good_ = ca_.Issue("good", kLocalNames);
    ASSERT_TRUE(ca_.ok()) << ca_.error();
    setenv(platform::kCaFileVariable, ca_.certificate().c_str(), 1);
    plain_ = Serve("plain", {});
    nginx_ = Serve("good", good_,
                   "location = /to-plain { return 302 " + plain_->Url("/a.bin") +
                       "; }\n"
                       "location = /moved { return 301 /a.bin; }");
  }
  void TearDown() override { unsetenv(platform::kCaFileVariable); }

  std::unique_ptr<NginxServer> Serve(const std::string& name, const ServerCertificate& cert,
                                     const std::string& extra = "") {
    auto server =
        std::make_unique<NginxServer>(h_.dir.Sub("www"), h_.dir.Sub("nginx-" + name), extra,
                                      NginxServer::Tls{cert.certificate, cert.key});
    EXPECT_TRUE(server->ok()) << server->error();
    return server;
  }

  TempDir ca_dir_;
  TestCa ca_{ca_dir_.Sub("ca")};
  DownloadHarness h_;
  std::string data_;
  ServerCertificate good_;
  std::unique_ptr<NginxServer> plain_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(HttpsDownloadTest, WholeFileByAddressAndByName) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    DownloadHarness h;
    EXPECT_EQ(h.Run(nginx_->UrlOn(host, "/a.bin")), 1);
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
    EXPECT_FALSE(HasStatus(h.window.Texts(ui::UM_STATUS_TEXT), kRefused));
  }
  auto log = nginx_->WaitForLog(2);
  ASSERT_EQ(log.size(), 2u);
  for (const std::string& entry : log) {
    EXPECT_EQ(NginxServer::Fields(entry)[1], "200");
    EXPECT_EQ(NginxServer::Fields(entry)[2], std::to_string(data_.size()));
  }
}

TEST_F(HttpsDownloadTest, ResumeAsksOnlyForTheMissingBytes) {
  const size_t have = 700 * 1024 + 5;
  h_.dir.WriteFile("out/a.bin", data_.substr(0, have));
  EXPECT_EQ(h_.Run(nginx_->Url("/a.bin")), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h_.OutPath("a.bin")) == data_);
  auto log = nginx_->WaitForLog(1);
  ASSERT_EQ(log.size(), 1u);
  auto e = NginxServer::Fields(log[0]);
  EXPECT_EQ(e[1], "206");
  EXPECT_EQ(e[2], std::to_string(data_.size() - have));
  EXPECT_EQ(e[3], "bytes=" + std::to_string(have) + "-");
}

// Each server below fails to prove its identity, or can't be checked for
// want of a usable trust file: the attempt fails with the status text that
// says which before any request is sent, and the good mirror after it
// delivers the file.
TEST_F(HttpsDownloadTest, ServersThatCannotProveTheirIdentityArePassedOver) {
  TestCa stranger(ca_dir_.Sub("stranger"));
  ASSERT_TRUE(stranger.ok()) << stranger.error();
  const std::string garbage = ca_dir_.WriteFile(
      "garbage.pem", "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n");
  const struct {
    const char* name;
    ServerCertificate cert;
    std::string trust_file;  // empty: unset
    const char* host = "localhost";
    bool trust_file_at_fault = false;
  } cases[] = {
      {"other-name", ca_.Issue("other", {"DNS:other.example", "IP:10.9.8.7"}), ca_.certificate()},
      {"other-address", ca_.Issue("other-address", {"DNS:localhost", "IP:127.0.0.2"}),
       ca_.certificate(), "127.0.0.1"},
      {"expired", ca_.Issue("expired", kLocalNames, true), ca_.certificate()},
      {"unknown-authority", stranger.Issue("stranger", kLocalNames), ca_.certificate()},
      {"trust-file-unset", good_, ""},
      // A trust file that can't be read or holds no certificate turns
      // nothing off, and the player is told about the file.
      {"trust-file-missing", good_, ca_dir_.Sub("missing.pem"), "localhost", true},
      {"trust-file-garbage", good_, garbage, "localhost", true},
      // The subject's name alone (no alternative names) proves nothing.
      {"subject-name-only", ca_.Issue("localhost", {}), ca_.certificate()},
  };
  ASSERT_TRUE(ca_.ok()) << ca_.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = Serve(c.name, c.cert);
    if (c.trust_file.empty()) {
      unsetenv(platform::kCaFileVariable);
    } else {
      setenv(platform::kCaFileVariable, c.trust_file.c_str(), 1);
    }
    DownloadHarness h;
    // The plain mirror at the end keeps the run finite when the trust file
    // is unset or unusable and no https mirror can be used.
    std::string list =
        bad->UrlOn(c.host, "/a.bin") + "," + nginx_->Url("/a.bin") + "," + plain_->Url("/a.bin");
    EXPECT_EQ(h.Run(list), 1);
    setenv(platform::kCaFileVariable, ca_.certificate().c_str(), 1);
    EXPECT_TRUE(ReadFileOrEmpty(h.http->local_path()) == data_);
    auto statuses = h.window.Texts(ui::UM_STATUS_TEXT);
    ASSERT_GE(statuses.size(), 2u);
    if (c.trust_file_at_fault) {
      EXPECT_EQ(statuses[1], "The trust file " + c.trust_file +
                                 " (LAUNCHER_CA_FILE) can't be read or holds no certificate, so "
                                 "the server " +
                                 c.host + " was not used.");
    } else {
      EXPECT_EQ(statuses[1],
                std::string("The server ") + c.host +
                    " could not prove its identity, so nothing was downloaded from it.");
    }
    EXPECT_TRUE(bad->AccessLog().empty());
  }
}

TEST_F(HttpsDownloadTest, RedirectsMayNotLeaveHttps) {
  auto up = std::make_unique<NginxServer>(
      h_.dir.Sub("www"), h_.dir.Sub("nginx-up"),
      "location = /to-secure { return 302 " + nginx_->Url("/a.bin") + "; }");
  ASSERT_TRUE(up->ok()) << up->error();
  const struct {
    std::string first;
    bool followed;
  } cases[] = {
      {nginx_->Url("/to-plain"), false},
      {nginx_->Url("/moved"), true},
      {up->Url("/to-secure"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    size_t plain_before = plain_->AccessLog().size();
    DownloadHarness h;
    // A refused redirect fails the attempt; the second item then serves.
    EXPECT_EQ(h.Run(c.first + "," + nginx_->Url("/a.bin")), 1);
    EXPECT_TRUE(ReadFileOrEmpty(h.http->local_path()) == data_);
    EXPECT_EQ(h.http->completed_mirror(), c.followed ? 0 : 1);
    EXPECT_EQ(plain_->AccessLog().size(), plain_before);
  }
}

}  // namespace
