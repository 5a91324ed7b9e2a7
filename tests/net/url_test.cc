// URL splitting, escaping and redirect resolution.
#include "net/url.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct SplitCase {
  const char* url;
  bool ok;
  const char* host;
  const char* object;
  uint16_t port;
};

TEST(SplitUrlTest, SplitsWhatItAcceptsAndRejectsTheRest) {
  const SplitCase cases[] = {
      {"http://srv/a/b.zip?x=1", true, "srv", "/a/b.zip?x=1", 80},
      {"HTTP://Srv.Example:8080/P/F.BIN", true, "Srv.Example", "/P/F.BIN", 8080},
      {"  http://srv/f.bin  ", true, "srv", "/f.bin", 80},
      {"http://srv", true, "srv", "/", 80},
      {"http://srv?q=1", true, "srv", "/?q=1", 80},
      {"http://srv/a b/\xE4.bin?q=a b", true, "srv", "/a%20b/%E4.bin?q=a%20b", 80},
      {"http://srv/a\\b.bin", true, "srv", "/a/b.bin", 80},
      {"http://srv/f.bin#frag", true, "srv", "/f.bin", 80},
      {"http://srv/%41{x}", true, "srv", "/%41%7Bx%7D", 80},
      {"http://127.0.0.1:1/f", true, "127.0.0.1", "/f", 1},
      {"https://srv/f.bin", true, "srv", "/f.bin", 443},
      {"HTTPS://srv:8443/f.bin", true, "srv", "/f.bin", 8443},
      {"https:/srv/f.bin", false, "", "", 0},
      {"ftp://srv/f.bin", false, "", "", 0},
      {"srv/f.bin", false, "", "", 0},
      {"http://", false, "", "", 0},
      {"http://user@evil/f", false, "", "", 0},
      {"http://good.example@evil.example/f", false, "", "", 0},
      {"http://srv:0/f", false, "", "", 0},
      {"http://srv:65536/f", false, "", "", 0},
      {"http://srv:8x/f", false, "", "", 0},
      {"http://[::1]/f", true, "[::1]", "/f", 80},
      {"http://[2001:DB8::a]:8080/x", true, "[2001:DB8::a]", "/x", 8080},
      {"http://[::ffff:127.0.0.1]:81", true, "[::ffff:127.0.0.1]", "/", 81},
      {"http://[::1]:/f", false, "", "", 0},
      {"http://[::1/f", false, "", "", 0},
      {"http://[fe80::1%25eth0]/f", false, "", "", 0},
      {"http://[localhost]/f", false, "", "", 0},
      {"http://::1/f", false, "", "", 0},
      {"http://s rv/f", false, "", "", 0},
      {"http://srv\r\nX: y/f", false, "", "", 0},
      {"http://srv.example./f", true, "srv.example.", "/f", 80},
      {"http://./f", false, "", "", 0},
      {"http://../f", false, "", "", 0},
      {"http://..:8080/f", false, "", "", 0},
      {"http://a..b/f", false, "", "", 0},
      {"http://.a/f", false, "", "", 0},
  };
  for (const auto& c : cases) {
    UrlParts parts;
    parts.host = "untouched";
    EXPECT_EQ(SplitUrl(c.url, &parts), c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(parts.host, c.host) << c.url;
      EXPECT_EQ(parts.object, c.object) << c.url;
      EXPECT_EQ(parts.port, c.port) << c.url;
      EXPECT_EQ(parts.secure, std::string_view(c.url).substr(0, 6) == "https:" ||
                                  std::string_view(c.url).substr(0, 6) == "HTTPS:")
          << c.url;
    } else {
      EXPECT_EQ(parts.host, "untouched") << c.url;
    }
  }
}

TEST(SplitUrlTest, RejectsOverlongUrlsWithoutOverrun) {
  UrlParts parts;
  EXPECT_FALSE(SplitUrl("http://srv/" + std::string(5000, 'a'), &parts));
  EXPECT_TRUE(SplitUrl("http://srv/" + std::string(2000, 'a'), &parts));
  // Escaping can make an accepted URL's object longer than the limit.
  EXPECT_FALSE(SplitUrl("http://srv/" + std::string(1500, '<'), &parts));
}

TEST(ResolveRedirectTest, ResolvesAgainstTheCurrentUrlAndKeepsCase) {
  const struct {
    const char* base;
    const char* target;
    const char* want;
  } cases[] = {
      {"http://a:81/x/y.bin", "http://B/Dir/File.BIN", "http://B/Dir/File.BIN"},
      {"http://a:81/x/y.bin", "/Dir/File.BIN", "http://a:81/Dir/File.BIN"},
      {"http://a/x/y.bin", "Z.bin", "http://a/x/Z.bin"},
      {"http://a/x/y/z.bin", "../q/./r.bin?v=1", "http://a/x/q/r.bin?v=1"},
      {"http://a/x/y.bin", "//c:82/d", "http://c:82/d"},
      {"http://a/x/y.bin", "?v=2", "http://a/x/y.bin?v=2"},
      {"http://a/x.bin", "/../../etc/passwd", "http://a/etc/passwd"},
      {"http://a/x.bin", "https://b/y", "https://b/y"},
      {"https://a/x/y.bin", "/z", "https://a/z"},
      {"https://a:8443/x/y.bin", "z", "https://a:8443/x/z"},
      {"https://a:80/x.bin", "/z", "https://a:80/z"},
      {"https://a/x.bin", "//c/d", "https://c/d"},
      {"http://a:443/x.bin", "/z", "http://a:443/z"},
      {"http://a/x.bin", "", ""},
      {"nonsense", "/x", ""},
      {"http://[::1]:8080/a/b", "c", "http://[::1]:8080/a/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveRedirect(c.base, c.target), c.want) << c.base << " + " << c.target;
  }
}

}  // namespace
}  // namespace net
