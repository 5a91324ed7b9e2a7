// Status code, total size and redirect target of response headers.
#include "net/http_header.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(HttpHeaderTest, StatusCode) {
  EXPECT_EQ(ParseStatusCode("HTTP/1.1 206 Partial Content\r\n\r\n"), 206);
  EXPECT_EQ(ParseStatusCode("HTTP/1.0 404 Not Found\r\n\r\n"), 404);
  EXPECT_EQ(ParseStatusCode("HTTP/1.1 2x6 Odd\r\n"), 2);
  EXPECT_EQ(ParseStatusCode("HTTP/1.1 "), 0);
  EXPECT_EQ(ParseStatusCode(""), 0);
}

TEST(HttpHeaderTest, ContentLengthPrefersTheRangeTotal) {
  const struct {
    const char* header;
    int64_t total;
  } cases[] = {
      {"HTTP/1.1 206 P\r\nContent-Range: bytes 500-899/900\r\nContent-Length: 400\r\n\r\n", 900},
      {"HTTP/1.1 200 OK\r\nContent-Length: 777\r\n\r\n", 777},
      {"HTTP/1.1 200 OK\r\ncontent-length:\t 12\r\n\r\n", 12},
      {"HTTP/1.1 416 R\r\nContent-Range: bytes */5000\r\n\r\n", 5000},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n", 3000000000LL},
      {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", -1},
      {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/*\r\n\r\n", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", -1},
      // The separator must be on the same line as the name.
      {"HTTP/1.1 200 OK\r\nContent-Length\r\nX: 5\r\n\r\n", -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseContentLength(c.header), c.total) << c.header;
}

TEST(HttpHeaderTest, RedirectTargetKeepsCaseAndSkipsBlanks) {
  const struct {
    const char* header;
    bool found;
    const char* target;
  } cases[] = {
      {"HTTP/1.1 302 F\r\nLocation: /Dir/File.BIN\r\n\r\n", true, "/Dir/File.BIN"},
      {"HTTP/1.1 302 F\r\nlocation:/Dir/File.BIN\r\n\r\n", true, "/Dir/File.BIN"},
      {"HTTP/1.1 302 F\r\nLOCATION: \t http://h/x \r\n\r\n", true, "http://h/x"},
      {"HTTP/1.1 302 F\r\nLocation:\r\n\r\n", false, ""},
      {"HTTP/1.1 302 F\r\nServer: x\r\n\r\n", false, ""},
      {"HTTP/1.1 302 F\r\nLocation: /cut", true, "/cut"},
  };
  for (const auto& c : cases) {
    std::string target;
    EXPECT_EQ(ParseRedirectTarget(c.header, &target), c.found) << c.header;
    EXPECT_EQ(target, c.target) << c.header;
  }
}

}  // namespace
}  // namespace net
