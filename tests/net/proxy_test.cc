// Proxy selection: addresses and credentials, no_proxy, which setting wins,
// the CONNECT request, and credentials hidden from the debug output.
#include "net/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace net {
namespace {

TEST(ProxyTest, ParsesAddressesWithAndWithoutSchemeCredentialsAndPort) {
  const struct {
    const char* address;
    bool ok;
    const char* host;
    uint16_t port;
    const char* authorization;
  } cases[] = {
      {"http://proxy.example:3128", true, "proxy.example", 3128, ""},
      {"HTTP://proxy.example:3128/", true, "proxy.example", 3128, ""},
      {"proxy.example", true, "proxy.example", 1080, ""},
      {" 10.0.0.1:8080 ", true, "10.0.0.1", 8080, ""},
      {"http://[::1]:3128", true, "[::1]", 3128, ""},
      {"http://[::1]", true, "[::1]", 1080, ""},
      // user:p@ss:x, percent-encoded in the address, decoded before encoding.
      {"http://user:p%40ss%3Ax@proxy:8080", true, "proxy", 8080, "Basic dXNlcjpwQHNzOng="},
      {"http://user:p@ss:x@proxy:8080", true, "proxy", 8080, "Basic dXNlcjpwQHNzOng="},
      // An empty user name and password is no credential at all.
      {"http://@proxy:8080", true, "proxy", 8080, ""},
      {"http://:@proxy:8080", true, "proxy", 8080, ""},
      {"socks5://proxy:1080", false, "", 0, ""},
      {"https://proxy:443", false, "", 0, ""},
      {"http://", false, "", 0, ""},
      {"http://proxy:99999", false, "", 0, ""},
      {"http://pro xy:80", false, "", 0, ""},
      {"http://proxy\r\nX: y:80", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    ProxyServer proxy;
    EXPECT_EQ(ParseProxyAddress(c.address, &proxy), c.ok) << c.address;
    if (!c.ok) continue;
    EXPECT_EQ(proxy.host, c.host) << c.address;
    EXPECT_EQ(proxy.port, c.port) << c.address;
    EXPECT_EQ(proxy.authorization, c.authorization) << c.address;
    EXPECT_EQ(proxy.shown.find('@'), std::string::npos) << c.address;
  }
}

TEST(ProxyTest, NoProxyExemptsNamesSuffixesAddressesAndEverything) {
  const struct {
    const char* no_proxy;
    const char* host;
    bool exempt;
  } cases[] = {
      {"*", "any.example", true},
      {"example.com", "example.com", true},
      {"example.com", "a.b.EXAMPLE.com", true},
      {".example.com", "a.example.com", true},
      {".example.com", "example.com", true},
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil", false},
      {"a.example , localhost:8080", "localhost", true},
      {"a.example\tb.example", "b.example", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.10", false},
      {"::1", "[::1]", true},
      {"[::1]:80", "::1", true},
      {"", "example.com", false},
      {" , ,", "example.com", false},
      {"*.example.com", "a.example.com", false},
      // Addresses compare as addresses: never as a name's suffix, in any
      // text form, and inside CIDR blocks.
      {"2.3.4", "1.2.3.4", false},
      {"0.1", "10.0.0.1", false},
      {"0:0::1", "[::1]", true},
      {"[0:0:0:0:0:0:0:1]", "::1", true},
      {"::ffff:10.1.2.3", "[::ffff:a01:203]", true},
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.1.0/24", "192.168.1.77", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"fd00::/8", "[fd12::1]", true},
      {"[fd00::]/8", "fe80::1", false},
      {"10.0.0.0/8", "ten.example", false},
      {"10.0.0.0/33", "10.0.0.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoProxyExempts(c.no_proxy, c.host), c.exempt) << c.no_proxy << " / " << c.host;
  }
}

// Sets and clears the proxy variables around a test.
class ProxyEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
  }
};

TEST_F(ProxyEnvironmentTest, LowerCaseWinsAndTheLauncherSettingWinsOverBoth) {
  setenv("HTTP_PROXY", "http://upper:1", 1);
  setenv("HTTPS_PROXY", "http://secure-upper:2", 1);
  setenv("NO_PROXY", "upper.example", 1);
  ProxyConfig config = ProxyConfigFromEnvironment("");
  EXPECT_EQ(config.http, "http://upper:1");
  EXPECT_EQ(config.https, "http://secure-upper:2");
  EXPECT_EQ(config.no_proxy, "upper.example");

  setenv("http_proxy", "http://lower:3", 1);
  setenv("https_proxy", "http://secure-lower:4", 1);
  setenv("no_proxy", "lower.example", 1);
  config = ProxyConfigFromEnvironment("");
  EXPECT_EQ(config.http, "http://lower:3");
  EXPECT_EQ(config.https, "http://secure-lower:4");
  EXPECT_EQ(config.no_proxy, "lower.example");

  config = ProxyConfigFromEnvironment("http://own:5");
  EXPECT_EQ(config.http, "http://own:5");
  EXPECT_EQ(config.https, "http://own:5");
  EXPECT_EQ(config.no_proxy, "lower.example");
}

TEST(ProxyTest, ChoosesByScheme) {
  ProxyConfig config{"http://plain:1", "", "skip.example"};
  ProxyServer proxy;
  EXPECT_EQ(ChooseProxy(config, false, "srv", &proxy), ProxyUse::kProxy);
  EXPECT_EQ(proxy.host, "plain");
  EXPECT_EQ(ChooseProxy(config, true, "srv", &proxy), ProxyUse::kDirect);
  EXPECT_EQ(ChooseProxy(config, false, "a.skip.example", &proxy), ProxyUse::kDirect);
  config.http = "ftp://nope";
  EXPECT_EQ(ChooseProxy(config, false, "srv", &proxy), ProxyUse::kUnusable);
}

TEST(ProxyTest, ConnectRequestAndHiddenCredentials) {
  ProxyServer proxy;
  ASSERT_TRUE(ParseProxyAddress("http://u:secret@proxy:8080", &proxy));
  std::string request = ConnectRequest("[::1]", 443, proxy);
  EXPECT_EQ(request, "CONNECT [::1]:443 HTTP/1.1\r\nHost:[::1]:443\r\nProxy-Authorization: " +
                         proxy.authorization + "\r\n\r\n");
  std::string hidden = HideProxyCredentials(request);
  EXPECT_EQ(hidden.find(proxy.authorization.substr(6)), std::string::npos);
  EXPECT_NE(hidden.find("CONNECT [::1]:443 HTTP/1.1\r\nHost:[::1]:443\r\n"), std::string::npos);
  EXPECT_EQ(HideProxyCredentials("GET / HTTP/1.1\r\nPROXY-AUTHORIZATION:Basic abc\r\n\r\n"),
            "GET / HTTP/1.1\r\nPROXY-AUTHORIZATION: (hidden)\r\n\r\n");
}

}  // namespace
}  // namespace net
