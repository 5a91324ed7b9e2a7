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
      {"HTTP/1.1 302 F\r\nContent-Location: /other\r\n\r\n", false, ""},
      {"HTTP/1.1 302 F\r\nX-Location: /x\r\nLocation: /y\r\nLocation: /z\r\n\r\n", true, "/y"},
  };
  for (const auto& c : cases) {
    std::string target;
    EXPECT_EQ(ParseRedirectTarget(c.header, &target), c.found) << c.header;
    EXPECT_EQ(target, c.target) << c.header;
  }
}

TEST(HttpHeaderTest, FramingHeadersByNameAndValue) {
  const struct {
    const char* lines;  // after the status line
    bool sound;
    int64_t length;
    int64_t first, last, total;  // -2: no Content-Range
    bool coded;
  } cases[] = {
      {"Content-Length:42", true, 42, -2, -2, -2, false},
      {"content-length: \t42 \t", true, 42, -2, -2, -2, false},
      {"Content-Length: 42, 42\r\nContent-Length: 42", true, 42, -2, -2, -2, false},
      {"Content-Length: 42\r\nContent-Length: 43", false, 42, -2, -2, -2, false},
      {"Content-Length: 42, 43", false, 42, -2, -2, -2, false},
      {"Content-Length: +42", false, -1, -2, -2, -2, false},
      {"Content-Length:", false, -1, -2, -2, -2, false},
      {"Content-Length: 1152921504606846976", true, 1152921504606846976, -2, -2, -2, false},
      {"Content-Length: 1152921504606846977", false, -1, -2, -2, -2, false},
      {"X-Content-Length: 42\r\nContent-Length-Hint: 7", true, -1, -2, -2, -2, false},
      {"Content-Length : 42", true, -1, -2, -2, -2, false},
      {" Content-Length: 42", true, -1, -2, -2, -2, false},
      {"Content-Range:bytes 0-9/10", true, -1, 0, 9, 10, false},
      {"Content-Range: BYTES\t5-9/*", true, -1, 5, 9, -1, false},
      {"Content-Range: bytes */10", true, -1, -1, -1, 10, false},
      {"Content-Range: bytes */*", false, -1, -2, -2, -2, false},
      {"Content-Range: bytes 5-4/10", false, -1, -2, -2, -2, false},
      {"Content-Range: bytes 5-10/10", false, -1, -2, -2, -2, false},
      {"Content-Range: items 0-9/10", false, -1, -2, -2, -2, false},
      {"Content-Range: bytes 0-9/10\r\nContent-Range: bytes 0-9/11", false, -1, 0, 9, 10, false},
      {"Transfer-Encoding: chunked", true, -1, -2, -2, -2, true},
      {"Transfer-Encoding: Identity", true, -1, -2, -2, -2, false},
  };
  for (const auto& c : cases) {
    ResponseHeader r =
        ParseResponseHeader(std::string("HTTP/1.1 200 OK\r\n") + c.lines + "\r\n\r\n");
    EXPECT_EQ(r.status, 200) << c.lines;
    EXPECT_EQ(r.sound, c.sound) << c.lines;
    EXPECT_EQ(r.transfer_coded, c.coded) << c.lines;
    if (!c.sound) continue;
    EXPECT_EQ(r.content_length, c.length) << c.lines;
    EXPECT_EQ(r.has_range, c.first != -2) << c.lines;
    if (c.first == -2) continue;
    EXPECT_EQ(r.range_first, c.first) << c.lines;
    EXPECT_EQ(r.range_last, c.last) << c.lines;
    EXPECT_EQ(r.range_total, c.total) << c.lines;
  }
}

}  // namespace
}  // namespace net
