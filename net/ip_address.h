// Numeric host addresses as the download client compares them: strict
// parsing of dotted quads and IPv6 text forms into bytes, and the numeric
// forms that system resolvers also read (octal, hexadecimal, fewer than
// four parts) which the client refuses, because a certificate or a
// no_proxy entry is compared against the canonical form.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace net {

// An address as bytes: 4 of them for IPv4, 16 for IPv6.
struct IpAddress {
  std::array<uint8_t, 16> bytes{};
  int length = 0;  // 4 or 16; 0 when not an address

  bool operator==(const IpAddress& other) const {
    return length == other.length && bytes == other.bytes;
  }
};

// Parses `text` as a canonical dotted quad ("127.0.0.1": four decimal
// numbers of at most 255, no leading zeros) or an IPv6 address (with or
// without brackets, "::" shortening and a trailing dotted quad allowed; no
// zone). False for anything else, names included.
bool ParseIpAddress(std::string_view text, IpAddress* address);

// True for text that a system resolver would read as an IPv4 address but
// that is not a canonical dotted quad: "127.0.0.010" (octal), "0x7f.1",
// "2130706433", "127.1". Such a host is refused rather than resolved.
bool IsNonCanonicalIpv4(std::string_view text);

// True when the first `prefix_bits` bits of `address` and `network` (of the
// same family) agree.
bool InNetwork(const IpAddress& address, const IpAddress& network, int prefix_bits);

}  // namespace net
