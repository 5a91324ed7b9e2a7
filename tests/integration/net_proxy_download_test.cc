// Downloads through a proxy on loopback (our test proxy in front of nginx):
// the absolute address in the request line, credentials that reach the
// proxy and nowhere else, no_proxy, the launcher's setting winning, a dead
// proxy failing over like a dead mirror, https through a CONNECT tunnel, and the page
// probe asking the proxy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/client_socket.h"
#include "net/page_probe.h"
#include "platform/tls.h"
#include "platform/trace.h"
#include "tests/net/download_harness.h"
#include "tests/support/nginx_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/test_ca.h"
#include "tests/support/test_proxy.h"
#include "window/notifications.h"

namespace {

using net_test::DownloadHarness;
using net_test::HasStatus;
using testing_support::NginxServer;
using testing_support::ReadFileOrEmpty;
using testing_support::TestProxy;

class ProxyDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearEnvironment();
    data_ = net_test::RandomBytes(600 * 1024 + 9);
    work_.WriteFile("www/a.bin", data_);
    nginx_ = std::make_unique<NginxServer>(work_.Sub("www"), work_.Sub("nginx"));
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
    ASSERT_TRUE(proxy_.ok());
  }
  void TearDown() override { ClearEnvironment(); }
  static void ClearEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                             "NO_PROXY", "LAUNCHER_TRACE", "LAUNCHER_DEBUG"}) {
      unsetenv(name);
    }
    platform::ResetTrace();
  }
  std::string Port() const { return std::to_string(nginx_->port()); }

  testing_support::TempDir work_;
  std::string data_;
  std::unique_ptr<NginxServer> nginx_;
  TestProxy proxy_;
};

TEST_F(ProxyDownloadTest, PlainHttpGoesThroughTheProxyAndItsCredentialsStayHidden) {
  // The password "p@ss:x" percent-encoded in the address.
  const std::string secret_encoded = "p%40ss%3Ax";
  const std::string basic = "dXNlcjpwQHNzOng=";  // user:p@ss:x
  proxy_.RequireAuthorization("Basic " + basic);
  std::string address =
      "http://user:" + secret_encoded + "@127.0.0.1:" + std::to_string(proxy_.port());
  setenv("http_proxy", address.c_str(), 1);
  setenv("LAUNCHER_TRACE", work_.Sub("trace.log").c_str(), 1);
  setenv("LAUNCHER_DEBUG", "1", 1);
  platform::ResetTrace();
  DownloadHarness h;
  h.dir.WriteFile("out/a.bin", data_.substr(0, 1000));
  testing::internal::CaptureStderr();
  int result = h.Run(nginx_->Url("/a.bin"));
  std::string debug = testing::internal::GetCapturedStderr();
  ASSERT_EQ(result, 1);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
  ASSERT_EQ(proxy_.RequestLines().size(), 1u);
  EXPECT_EQ(proxy_.RequestLines()[0], "GET " + nginx_->Url("/a.bin") + " HTTP/1.1");
  // The server got the resumed request the proxy passed on.
  auto fields = NginxServer::Fields(nginx_->WaitForLog(1).at(0));
  EXPECT_EQ(fields[1], "206");
  EXPECT_EQ(fields[3], "bytes=1000-");

  std::string shown = ReadFileOrEmpty(work_.Sub("trace.log")) + debug;
  for (const auto& text : h.window.Texts(ui::UM_STATUS_TEXT)) shown += text;
  for (const auto& box : h.boxes.boxes()) shown += box.text + box.title;
  EXPECT_NE(debug.find("GET http://"), std::string::npos) << "no debug output to check";
  for (const std::string& secret : {std::string("p@ss"), secret_encoded, basic}) {
    EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ProxyDownloadTest, NoProxyHostsGoDirectAndTheLauncherSettingWins) {
  setenv("http_proxy", proxy_.Address().c_str(), 1);
  setenv("no_proxy", "example.invalid, 127.0.0.1", 1);
  {
    DownloadHarness h;
    EXPECT_EQ(h.Run(nginx_->Url("/a.bin")), 1);
    EXPECT_TRUE(proxy_.RequestLines().empty());
  }
  // launcher.ini's Proxy wins over an environment proxy that refuses.
  testing_support::RefusingPort refusing;
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(refusing.port())).c_str(), 1);
  unsetenv("no_proxy");
  net::DownloadSettings settings;
  settings.proxy = proxy_.Address();
  DownloadHarness h(settings);
  EXPECT_EQ(h.Run(nginx_->Url("/a.bin")), 1);
  EXPECT_EQ(proxy_.RequestLines().size(), 1u);
}

TEST_F(ProxyDownloadTest, DeadProxyIsAFailedAttemptLikeADeadMirror) {
  testing_support::RefusingPort refusing;
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(refusing.port())).c_str(), 1);
  setenv("no_proxy", "localhost", 1);
  DownloadHarness h;
  // The first mirror would go through the dead proxy; the second is exempt.
  std::string list = nginx_->Url("/a.bin") + ",http://localhost:" + Port() + "/a.bin";
  EXPECT_EQ(h.Run(list), 1);
  EXPECT_EQ(h.http->completed_mirror(), 1);
  auto statuses = h.window.Texts(ui::UM_STATUS_TEXT);
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_NE(statuses[0].find("TryConnect"), std::string::npos);
  EXPECT_NE(statuses[1].find("ConnectFail"), std::string::npos);
  EXPECT_TRUE(h.boxes.boxes().empty());
}

TEST_F(ProxyDownloadTest, HttpsGoesThroughAConnectTunnelThatSeesNoRequest) {
  testing_support::TempDir ca_dir;
  testing_support::TestCa ca(ca_dir.Sub("ca"));
  ASSERT_TRUE(ca.ok()) << ca.error();
  auto cert = ca.Issue("good", {"DNS:localhost", "IP:127.0.0.1"});
  ASSERT_TRUE(ca.ok()) << ca.error();
  NginxServer secure(work_.Sub("www"), work_.Sub("nginx-tls"), "",
                     NginxServer::Tls{cert.certificate, cert.key});
  ASSERT_TRUE(secure.ok()) << secure.error();
  setenv(platform::kCaFileVariable, ca.certificate().c_str(), 1);
  const std::string basic = "dXNlcjpzM2NyM3Q=";  // user:s3cr3t
  proxy_.RequireAuthorization("Basic " + basic);
  setenv("https_proxy", ("http://user:s3cr3t@127.0.0.1:" + std::to_string(proxy_.port())).c_str(),
         1);
  // Only the https proxy is set: it carries the secure download, resumed.
  {
    DownloadHarness h;
    h.dir.WriteFile("out/a.bin", data_.substr(0, 5000));
    ASSERT_EQ(h.Run(secure.Url("/a.bin")), 1);
    EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
    std::string authority = "127.0.0.1:" + std::to_string(secure.port());
    EXPECT_EQ(proxy_.RequestLines(),
              std::vector<std::string>{"CONNECT " + authority + " HTTP/1.1"});
    auto fields = NginxServer::Fields(secure.WaitForLog(1).at(0));
    EXPECT_EQ(fields[0], "GET /a.bin HTTP/1.1");
    EXPECT_EQ(fields[1], "206");
    EXPECT_EQ(fields[3], "bytes=5000-");
  }
  // A proxy that refuses the tunnel (wrong credentials) fails the attempt
  // like a dead mirror; the next mirror, exempt from the proxy, serves.
  proxy_.RequireAuthorization("Basic c29tZW9uZTplbHNl");
  setenv("no_proxy", "localhost", 1);
  DownloadHarness h;
  std::string list = secure.Url("/a.bin") + "," + secure.UrlOn("localhost", "/a.bin");
  EXPECT_EQ(h.Run(list), 1);
  EXPECT_EQ(h.http->completed_mirror(), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
  EXPECT_TRUE(HasStatus(h.window.Texts(ui::UM_STATUS_TEXT), "ConnectFail"));
  unsetenv(platform::kCaFileVariable);
}

// The tunnel hands the handshake and the first records over in pieces of a
// few bytes, and with them the end of one record and the start of the next
// in one read: the session joins them.
TEST_F(ProxyDownloadTest, HttpsRecordsThatArriveInPiecesAreJoined) {
  testing_support::TempDir ca_dir;
  testing_support::TestCa ca(ca_dir.Sub("ca"));
  ASSERT_TRUE(ca.ok()) << ca.error();
  auto cert = ca.Issue("good", {"DNS:localhost", "IP:127.0.0.1"});
  ASSERT_TRUE(ca.ok()) << ca.error();
  NginxServer secure(work_.Sub("www"), work_.Sub("nginx-tls"), "",
                     NginxServer::Tls{cert.certificate, cert.key});
  ASSERT_TRUE(secure.ok()) << secure.error();
  setenv(platform::kCaFileVariable, ca.certificate().c_str(), 1);
  setenv("https_proxy", proxy_.Address().c_str(), 1);
  proxy_.CutFirstBytes(4 * 1024);
  DownloadHarness h;
  EXPECT_EQ(h.Run(secure.UrlOn("localhost", "/a.bin")), 1);
  EXPECT_TRUE(ReadFileOrEmpty(h.OutPath("a.bin")) == data_);
  EXPECT_EQ(proxy_.RequestLines().size(), 1u);
  unsetenv(platform::kCaFileVariable);
}

TEST_F(ProxyDownloadTest, PageProbeAsksTheProxyWhetherItReachesTheServer) {
  testing_support::RefusingPort refusing;
  net::ProxyConfig proxies{proxy_.Address(), proxy_.Address(), ""};
  std::string dead = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/p.html";
  std::string secure = "https://127.0.0.1:" + Port() + "/p.html";
  std::string plain = nginx_->Url("/a.bin");
  for (const auto& [list, chosen] : {std::pair{dead + "," + plain, plain}, {secure, secure}}) {
    std::vector<std::string> navigated;
    net::PageProbeHooks hooks;
    hooks.navigate = [&navigated](const std::string& url) { navigated.push_back(url); };
    hooks.page_loaded = [] { return true; };
    net::ClientSocket socket;
    std::atomic<bool> stop{false};
    net::PageProbeResult result = net::SelectPage(list, socket, hooks, stop, 2000, proxies);
    EXPECT_EQ(result.url, chosen);
    EXPECT_EQ(navigated, std::vector<std::string>{chosen});
  }
  auto lines = proxy_.RequestLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "HEAD " + dead + " HTTP/1.1");
  EXPECT_EQ(lines[1], "HEAD " + plain + " HTTP/1.1");
  EXPECT_EQ(lines[2], "CONNECT 127.0.0.1:" + Port() + " HTTP/1.1");
}

}  // namespace
