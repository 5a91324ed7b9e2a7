// Numeric addresses as the download client reads them: only canonical
// dotted quads and IPv6 text forms are addresses; the other numeric forms
// a resolver accepts are told apart so they can be refused.
#include "net/ip_address.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(IpAddressTest, ParsesCanonicalQuadsAndEveryIpv6Form) {
  const struct {
    const char* text;
    int length;
    const char* same_as;  // another form of the same address, or null
  } cases[] = {
      {"127.0.0.1", 4, nullptr},
      {"0.0.0.0", 4, nullptr},
      {"255.255.255.255", 4, nullptr},
      {"::1", 16, "0:0:0:0:0:0:0:1"},
      {"[::1]", 16, "::0:1"},
      {"2001:DB8::8:800:200C:417A", 16, "2001:db8:0:0:8:800:200c:417a"},
      {"::ffff:1.2.3.4", 16, "::ffff:102:304"},
      {"::", 16, "0::0"},
      {"127.0.0.010", 0, nullptr},
      {"127.1", 0, nullptr},
      {"1.2.3.4.5", 0, nullptr},
      {"1.2.3.", 0, nullptr},
      {"256.1.1.1", 0, nullptr},
      {"1:2:3:4:5:6:7:8:9", 0, nullptr},
      {"1::2::3", 0, nullptr},
      {"12345::", 0, nullptr},
      {"::1%eth0", 0, nullptr},
      {"example.com", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const auto& c : cases) {
    IpAddress a;
    EXPECT_EQ(ParseIpAddress(c.text, &a), c.length != 0) << c.text;
    EXPECT_EQ(a.length, c.length) << c.text;
    if (c.same_as == nullptr) continue;
    IpAddress b;
    ASSERT_TRUE(ParseIpAddress(c.same_as, &b)) << c.same_as;
    EXPECT_TRUE(a == b) << c.text << " vs " << c.same_as;
  }
}

TEST(IpAddressTest, TellsNonCanonicalNumericHostsFromNamesAndQuads) {
  const struct {
    const char* text;
    bool non_canonical;
  } cases[] = {
      {"127.0.0.010", true}, {"0x7f.0.0.1", true}, {"2130706433", true}, {"127.1", true},
      {"010.1.1.1", true},   {"1.2.3.4.", true},   {"0x7F000001", true}, {"127.0.0.1", false},
      {"10.0.0.1", false},   {"example.com", false}, {"1e100.net", false}, {"1.2.3.4.5", false},
      {"::1", false},        {"", false},          {"12ab.example", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNonCanonicalIpv4(c.text), c.non_canonical) << c.text;
  }
}

}  // namespace
}  // namespace net
