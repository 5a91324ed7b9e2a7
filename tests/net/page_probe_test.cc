// The page-selection probe: which page is chosen, when it is shown, and
// how the address's host and port are read.
#include "net/page_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "net/client_socket.h"
#include "tests/support/refusing_port.h"

namespace {

// A loopback listener (accepting nothing itself: the kernel completes
// connections into its backlog).
struct Listener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  Listener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    listen(fd, 8);
  }
  ~Listener() { close(fd); }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

struct Recorder {
  std::vector<std::string> navigated;
  bool loads = true;
  int shown = 0;
  net::PageProbeHooks Hooks() {
    net::PageProbeHooks h;
    h.navigate = [this](const std::string& url) { navigated.push_back(url); };
    h.page_loaded = [this] { return loads && !navigated.empty(); };
    h.show = [this] { ++shown; };
    return h;
  }
};

TEST(PageProbeTest, FirstAcceptingServerIsNavigatedAndShown) {
  testing_support::RefusingPort refusing;
  Listener open;
  Recorder r;
  net::ClientSocket socket;
  std::atomic<bool> stop{false};
  std::string list = "http://no-such-host.invalid/a.html, " + refusing.Url("/b.html") + "," +
                     open.Url("/c.html") + "," + open.Url("/d.html");
  net::PageProbeResult result = net::SelectPage(list, socket, r.Hooks(), stop, 5000);
  EXPECT_EQ(result.url, open.Url("/c.html"));
  EXPECT_TRUE(result.shown);
  EXPECT_EQ(r.navigated, std::vector<std::string>{open.Url("/c.html")});
  EXPECT_EQ(r.shown, 1);
}

TEST(PageProbeTest, NothingShownWhenAllFailTheListIsEmptyOrThePageNeverLoads) {
  testing_support::RefusingPort refusing;
  Listener open;
  net::ClientSocket socket;
  std::atomic<bool> stop{false};
  for (const std::string& list : {std::string(), std::string(" , ,"), refusing.Url("/x")}) {
    Recorder r;
    net::PageProbeResult result = net::SelectPage(list, socket, r.Hooks(), stop, 5000);
    EXPECT_EQ(result.url, "") << list;
    EXPECT_FALSE(result.shown);
    EXPECT_TRUE(r.navigated.empty());
  }
  Recorder never;
  never.loads = false;
  net::PageProbeResult result = net::SelectPage(open.Url("/x"), socket, never.Hooks(), stop, 300);
  EXPECT_EQ(result.url, open.Url("/x"));
  EXPECT_FALSE(result.shown);
  EXPECT_EQ(never.shown, 0);
}

TEST(PageProbeTest, HostAndPortOfAnAddress) {
  struct Case {
    std::string url;
    bool ok;
    std::string host;
    uint16_t port;
  } cases[] = {
      {"http://news.example/a.html", true, "news.example", 80},
      {"HTTPS://news.example/a", true, "news.example", 443},
      {"http://news.example:8080", true, "news.example", 8080},
      {"  http://user@news.example:81/?q", true, "news.example", 81},
      {"news.example/path", true, "news.example", 80},
      {"http://news.example:0/", false, "", 0},
      {"http://news.example:65536/", false, "", 0},
      {"http://:80/", false, "", 0},
      {"http://[::1]:8081/p", true, "::1", 8081},
      {"https://[2001:db8::2]/p", true, "2001:db8::2", 443},
      {"http://[::1/p", false, "", 0},
      {"http://[::1]x/p", false, "", 0},
      {"http://" + std::string(5000, 'a') + ".example/" + std::string(5000, 'p'), true,
       std::string(5000, 'a') + ".example", 80},
  };
  for (const Case& c : cases) {
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(net::PageHostPort(c.url, &host, &port), c.ok) << c.url.substr(0, 60);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

}  // namespace
