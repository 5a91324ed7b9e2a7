// What every build promises for https addresses, whether it has TLS or not:
// a server that doesn't prove its identity (here one that speaks no TLS at
// all) is a failed attempt with its status text, no request reaches it in
// the clear, and the next mirror is used; and redirects never leave https
// for plain http.
#include <gtest/gtest.h>

#include "net/http_socket.h"
#include "tests/net/download_harness.h"
#include "tests/support/fault_http_server.h"
#include "window/notifications.h"

namespace net {
namespace {

using testing_support::FaultConnection;
using testing_support::FaultHttpServer;

TEST(HttpsRefusalTest, APeerWithoutTlsIsAFailedAttemptAndTheNextMirrorServes) {
  const std::string body = net_test::RandomBytes(70000);
  FaultHttpServer server([&](FaultConnection& c, const std::string& request) {
    if (request.rfind("GET ", 0) == 0) c.Send(FaultHttpServer::Answer(200, body));
  });
  ASSERT_TRUE(server.ok());
  DownloadSettings settings;
  settings.connect_timeout_ms = 1500;
  net_test::DownloadHarness h(settings);
  std::string port = std::to_string(server.port());
  EXPECT_EQ(h.Run("https://127.0.0.1:" + port + "/a.bin,http://127.0.0.1:" + port + "/a.bin"), 1);
  EXPECT_TRUE(testing_support::ReadFileOrEmpty(h.http->local_path()) == body);
  auto statuses = h.window.Texts(ui::UM_STATUS_TEXT);
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[1],
            "The server 127.0.0.1 could not prove its identity, so nothing was "
            "downloaded from it.");
  int plain_requests = 0;
  for (const std::string& request : server.Requests()) {
    plain_requests += request.rfind("GET ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(plain_requests, 1);
}

TEST(HttpsRefusalTest, RedirectsMayGoUpToHttpsButNeverDown) {
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"http://a/x", "http://b/y", true},
      {"http://a/x", "https://b/y", true},
      {"https://a/x", "HTTPS://b:8443/y", true},
      {"https://a/x", "http://a/x", false},
      {"HTTPS://a/x", "Http://b:443/y", false},
      {"https://a/x", "ftp://b/y", true},  // fails later, as any unusable target
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HttpSocket::RedirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace net
