// The download driver's redirect rule: which answers are redirects, the
// chain's limit, the https rule, targets that are no usable address, and
// the next address never holding a byte that could split a request or a
// status line; and the driver following that rule against a server.
#include "net/redirect_step.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/net/download_harness.h"
#include "tests/support/fault_http_server.h"
#include "window/notifications.h"

namespace net {
namespace {

using testing_support::FaultConnection;
using testing_support::FaultHttpServer;

TEST(RedirectStepTest, DecidesEachAnswer) {
  using A = RedirectAction;
  const std::string too_long = "/" + std::string(2100, 'x');
  const struct {
    const char* url;
    int status;
    const char* location;
    int so_far;
    A action;
    const char* next;
  } cases[] = {
      {"http://srv/dir/a.bin", 302, "Sub/B.BIN", 0, A::kFollow, "http://srv/dir/Sub/B.BIN"},
      {"http://srv:81/a", 301, "/b?x=1", 9, A::kFollow, "http://srv:81/b?x=1"},
      {"https://srv/a", 307, "//other/b", 0, A::kFollow, "https://other/b"},
      {"http://srv/a", 302, "https://srv/a", 0, A::kFollow, "https://srv/a"},
      // Blanks and control bytes are escaped, as the request escapes them.
      {"http://srv/a", 302, "/b c\rX: y\x1b[2J\x7f", 0, A::kFollow,
       "http://srv/b%20c%0DX:%20y%1B[2J%7F"},
      // The tenth redirect of a chain of at most ten is the last followed.
      {"http://srv/a", 302, "/loop", 10, A::kGiveUp, ""},
      {"https://srv/a", 302, "http://srv/a", 0, A::kRefuse, ""},
      {"http://srv/a", 302, "http://user:pass@srv/b", 0, A::kRefuse, ""},
      {"http://srv/a", 302, "ftp://srv/b", 0, A::kRefuse, ""},
      {"http://srv/a", 302, "http://../b", 0, A::kRefuse, ""},
      {"http://srv/a", 302, too_long.c_str(), 0, A::kRefuse, ""},
      // Not redirects: handled like any other answer.
      {"http://srv/a", 302, "", 0, A::kNone, ""},
      {"http://srv/a", 399, "/b", 0, A::kNone, ""},
      {"http://srv/a", 200, "/b", 0, A::kNone, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + std::to_string(c.status) + " " + c.location);
    RedirectStep step = DecideRedirect(c.url, c.status, c.location, c.so_far, 10);
    EXPECT_EQ(step.action, c.action);
    EXPECT_EQ(step.next_url, c.next);
    EXPECT_EQ(*step.why != '\0', c.action == A::kRefuse);
  }
}

TEST(RedirectStepTest, TheDriverFollowsOnlyUsableTargetsAndShowsNoControlBytes) {
  FaultHttpServer server([&](FaultConnection& c, const std::string& request) {
    if (request.rfind("GET /first.bin ", 0) == 0) {
      c.Send("HTTP/1.1 302 Found\r\nLocation: http://user:pw@127.0.0.1/x\r\n\r\n");
    } else if (request.rfind("GET /second.bin ", 0) == 0) {
      c.Send("HTTP/1.1 302 Found\r\nLocation: /b c\x1b[2J.bin\r\n\r\n");
    } else {
      c.Send(FaultHttpServer::Answer(200, "target"));
    }
  });
  ASSERT_TRUE(server.ok());
  net_test::DownloadHarness h;
  EXPECT_EQ(h.Run(server.Url("/first.bin") + "," + server.Url("/second.bin")), 1);
  // The first item's target carries credentials: not followed, no request.
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].rfind("GET /second.bin ", 0), 0u);
  EXPECT_EQ(requests[2].rfind("GET /b%20c%1B[2J.bin HTTP/1.1\r\n", 0), 0u) << requests[2];
  for (const std::string& text : h.window.Texts(ui::UM_STATUS_TEXT)) {
    EXPECT_EQ(text.find_first_of("\x1b\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("user:pw"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace net
