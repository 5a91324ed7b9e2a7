// Strict numeric address parsing for the download client's comparisons.
#include "net/ip_address.h"

#include <vector>

namespace net {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts of 0..255 without leading zeros.
bool ParseDottedQuad(std::string_view text, uint8_t* out) {
  size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    // The last part must end the text; the others must end at a dot.
    if ((part == 3) != (end == text.size())) return false;
    std::string_view digits = text.substr(start, end - start);
    if (digits.empty() || digits.size() > 3) return false;
    if (digits.size() > 1 && digits[0] == '0') return false;
    int value = 0;
    for (char c : digits) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    out[part] = static_cast<uint8_t>(value);
    start = end + 1;
  }
  return true;
}

// The 16-bit groups of one side of "::" (empty side allowed). A trailing
// dotted quad counts as two groups when `allow_quad`.
bool ParseGroups(std::string_view text, bool allow_quad, std::vector<uint16_t>* groups) {
  if (text.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = text.find(':', start);
    std::string_view group =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end == std::string_view::npos && allow_quad && group.find('.') != std::string_view::npos) {
      uint8_t quad[4];
      if (!ParseDottedQuad(group, quad)) return false;
      groups->push_back(static_cast<uint16_t>(quad[0] << 8 | quad[1]));
      groups->push_back(static_cast<uint16_t>(quad[2] << 8 | quad[3]));
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    uint16_t value = 0;
    for (char c : group) {
      int digit = HexValue(c);
      if (digit < 0) return false;
      value = static_cast<uint16_t>(value << 4 | digit);
    }
    groups->push_back(value);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool ParseIpv6(std::string_view text, uint8_t* out) {
  std::vector<uint16_t> head;
  std::vector<uint16_t> tail;
  size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!ParseGroups(text, true, &head) || head.size() != 8) return false;
  } else {
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    if (!ParseGroups(text.substr(0, gap), false, &head)) return false;
    if (!ParseGroups(text.substr(gap + 2), true, &tail)) return false;
    if (head.size() + tail.size() > 7) return false;
  }
  std::vector<uint16_t> all = head;
  all.resize(8 - tail.size(), 0);
  all.insert(all.end(), tail.begin(), tail.end());
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<uint8_t>(all[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(all[i]);
  }
  return true;
}

}  // namespace

bool ParseIpAddress(std::string_view text, IpAddress* address) {
  IpAddress result;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
    if (!ParseIpv6(text, result.bytes.data())) return false;
    result.length = 16;
  } else if (text.find(':') != std::string_view::npos) {
    if (!ParseIpv6(text, result.bytes.data())) return false;
    result.length = 16;
  } else {
    if (!ParseDottedQuad(text, result.bytes.data())) return false;
    result.length = 4;
  }
  *address = result;
  return true;
}

bool IsNonCanonicalIpv4(std::string_view text) {
  // What inet_aton reads: one to four parts separated by dots, each a C
  // number (decimal, 0-prefixed octal or 0x-prefixed hexadecimal), an
  // optional trailing dot; anything else is a name to the resolver.
  std::string_view body = text;
  if (!body.empty() && body.back() == '.') body.remove_suffix(1);
  if (body.empty()) return false;
  int parts = 0;
  size_t start = 0;
  while (true) {
    size_t end = body.find('.', start);
    std::string_view part =
        body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || ++parts > 4) return false;
    if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      for (char c : part.substr(2)) {
        if (HexValue(c) < 0) return false;
      }
    } else if (part.size() == 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      // "0x" alone is zero to some readers.
    } else {
      for (char c : part) {
        if (!IsDigit(c)) return false;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  uint8_t quad[4];
  return !ParseDottedQuad(text, quad);
}

bool InNetwork(const IpAddress& address, const IpAddress& network, int prefix_bits) {
  if (address.length == 0 || address.length != network.length) return false;
  if (prefix_bits < 0 || prefix_bits > address.length * 8) return false;
  int whole = prefix_bits / 8;
  for (int i = 0; i < whole; ++i) {
    if (address.bytes[i] != network.bytes[i]) return false;
  }
  int rest = prefix_bits % 8;
  if (rest == 0) return true;
  uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (address.bytes[whole] & mask) == (network.bytes[whole] & mask);
}

}  // namespace net
