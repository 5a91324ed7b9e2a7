// The request text byte for byte, and lists that name nothing usable.
#include "net/http_socket.h"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

// The request for "/a/b.zip?x=1" on "srv" whose last header line is `last`.
std::string RequestEndingWith(const std::string& last) {
  return "GET /a/b.zip?x=1 HTTP/1.1\r\n"
         "Host:srv\r\n"
         "Accept:*/*\r\n"
         "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
         "Connection:Keep-Alive\r\n" +
         last + "\r\n\r\n";
}

TEST(BuildRequestTest, NoCacheWithoutRange) {
  HttpSocket http;
  http.set_cache_allowed(false);
  const std::string want = RequestEndingWith("Cache-Control: no-cache");
  EXPECT_EQ(http.BuildRequest("/a/b.zip?x=1", "srv", 0), want.size());
  EXPECT_EQ(http.request(), want);
}

TEST(BuildRequestTest, RangeWhenResumingAndCacheAllowed) {
  HttpSocket http;
  http.set_cache_allowed(true);
  const std::string want = RequestEndingWith("Range: bytes=500-");
  EXPECT_EQ(http.BuildRequest("/a/b.zip?x=1", "srv", 500), want.size());
  EXPECT_EQ(http.request(), want);
  http.BuildRequest("/f", "srv", 3000000000LL);
  EXPECT_NE(http.request().find("Range: bytes=3000000000-\r\n"), std::string::npos);
}

TEST(BuildRequestTest, RefusesWhatDoesNotFitOrWouldAddLines) {
  HttpSocket http;
  EXPECT_EQ(http.BuildRequest("/" + std::string(3000, 'a'), "srv", 0), 0u);
  EXPECT_EQ(http.request(), "");
  EXPECT_EQ(http.BuildRequest("/f HTTP/1.1\r\nX: y", "srv", 0), 0u);
  EXPECT_EQ(http.BuildRequest("/f", "srv\r\nX: y", 0), 0u);
  // The largest request that fits leaves room in the 2,048-byte field.
  std::string path = "/" + std::string(1800, 'a');
  EXPECT_GT(http.BuildRequest(path, "srv", 0), 1800u);
}

TEST(BuildRequestTest, HostNamesThePortUnlessItIsTheSchemesDefault) {
  const struct {
    uint16_t port;
    bool secure;
    const char* host_line;
  } cases[] = {
      {80, false, "Host:srv\r\n"},        {443, true, "Host:srv\r\n"},
      {8080, false, "Host:srv:8080\r\n"}, {443, false, "Host:srv:443\r\n"},
      {80, true, "Host:srv:80\r\n"},      {8443, true, "Host:srv:8443\r\n"},
  };
  for (const auto& c : cases) {
    HttpSocket http;
    ASSERT_GT(http.BuildRequest("/f", "srv", 0, c.port, c.secure), 0u);
    EXPECT_NE(http.request().find(std::string("\r\n") + c.host_line), std::string::npos)
        << c.port << (c.secure ? " https" : " http") << "\n"
        << http.request();
  }
  HttpSocket http;
  ASSERT_GT(http.BuildRequest("/f", "[::1]", 0, 8080), 0u);
  EXPECT_NE(http.request().find("\r\nHost:[::1]:8080\r\n"), std::string::npos);
}

TEST(DownloadTest, EmptyOrUnusableListEndsAtOnceWithResultZero) {
  for (const char* list : {"", " , ,", "ftp://x/y,nonsense"}) {
    HttpSocket http;
    ASSERT_TRUE(http.Download(list, true));
    EXPECT_EQ(http.Wait(), 0) << list;
  }
}

}  // namespace
}  // namespace net
