// URL splitting and redirect resolution for the download client.
#include "net/url.h"

#include <vector>

#include "core/text.h"

namespace net {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::string_view kSecureScheme = "https://";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsWithScheme(std::string_view url, std::string_view scheme) {
  return url.size() >= scheme.size() && core::AsciiLower(url.substr(0, scheme.size())) == scheme;
}

bool IsSecure(std::string_view url) { return StartsWithScheme(url, kSecureScheme); }

bool HasScheme(std::string_view url) { return StartsWithScheme(url, kScheme) || IsSecure(url); }

std::string_view SchemeOf(std::string_view url) { return IsSecure(url) ? kSecureScheme : kScheme; }

// A host name: letters, digits, "." and "-", in labels that are never
// empty ("a..b", "." and ".." name no host), a single trailing "." allowed.
bool ValidHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t label = 0;
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
    ++label;
  }
  return true;
}

// A bracketed IPv6 literal: hexadecimal digits and colons, with a dotted
// quad allowed at its end; no zone. The resolver checks the rest.
bool ValidIpv6Literal(std::string_view host) {
  if (host.size() < 4 || host.size() > 47 || host.front() != '[' || host.back() != ']')
    return false;
  std::string_view inner = host.substr(1, host.size() - 2);
  if (inner.find(':') == std::string_view::npos) return false;
  for (char c : inner) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
              c == ':' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool ParsePort(std::string_view text, uint16_t* port) {
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// Removes "." and ".." segments from an absolute path (no query).
std::string NormalizePath(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(start, slash - start);
    bool last = slash == path.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.push_back("");
    } else if (segment == ".") {
      if (last) segments.push_back("");
    } else {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (std::string_view s : segments) {
    out += '/';
    out += s;
  }
  return out.empty() ? "/" : out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = core::AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string EscapeObject(std::string_view object) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(object.size());
  bool in_query = false;
  for (char ch : object) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '?') in_query = true;
    bool escape = c < 0x21 || c > 0x7E || c == '"' || c == '<' || c == '>';
    if (!in_query && (c == '`' || c == '{' || c == '}')) escape = true;
    if (escape) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool SplitUrl(std::string_view url, UrlParts* parts) {
  url = Trim(url);
  if (url.size() > kMaxUrlBytes || !HasScheme(url)) return false;
  std::string_view rest = url.substr(SchemeOf(url).size());
  size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  size_t end = rest.find_first_of("/?\\");
  std::string_view authority = rest.substr(0, end);
  std::string object(end == std::string_view::npos ? "" : rest.substr(end));
  if (authority.find('@') != std::string_view::npos) return false;
  UrlParts result;
  result.secure = IsSecure(url);
  if (result.secure) result.port = 443;
  // A bracketed IPv6 literal holds colons of its own: the port's colon
  // comes after the closing bracket.
  size_t close = authority.rfind(']');
  size_t colon = authority.rfind(':');
  if (close != std::string_view::npos && colon < close) colon = std::string_view::npos;
  std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos && !ParsePort(authority.substr(colon + 1), &result.port)) {
    return false;
  }
  if (!ValidHost(host) && !ValidIpv6Literal(host)) return false;
  size_t query = object.find('?');
  for (size_t i = 0; i < object.size() && i < query; ++i) {
    if (object[i] == '\\') object[i] = '/';
  }
  if (object.empty() || object[0] != '/') object = std::string("/").append(object);
  result.host = std::string(host);
  result.object = EscapeObject(object);
  if (result.object.size() > kMaxUrlBytes) return false;
  *parts = std::move(result);
  return true;
}

std::string BareHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return std::string(host.substr(1, host.size() - 2));
  }
  return std::string(host);
}

std::string ResolveRedirect(std::string_view base, std::string_view target) {
  target = Trim(target);
  UrlParts parts;
  if (target.empty() || !SplitUrl(base, &parts)) return "";
  if (HasScheme(target)) return std::string(target);
  if (target.size() >= 2 && target.substr(0, 2) == "//") {
    return std::string(SchemeOf(Trim(base))) + std::string(target.substr(2));
  }
  // Any other scheme ("ftp:") stays as it is; SplitUrl rejects it later.
  size_t colon = target.find(':');
  if (colon != std::string_view::npos && target.find_first_of("/?#") > colon) {
    return std::string(target);
  }
  std::string origin = std::string(SchemeOf(Trim(base))) + parts.host;
  if (parts.port != (parts.secure ? 443 : 80))
    origin.append(":").append(std::to_string(parts.port));
  std::string path(target);
  if (path[0] != '/') {
    std::string base_path = parts.object.substr(0, parts.object.find('?'));
    if (path[0] == '?') {
      path = base_path + path;
    } else {
      path = base_path.substr(0, base_path.rfind('/') + 1) + path;
    }
  }
  size_t query = path.find_first_of("?#");
  std::string tail = query == std::string::npos ? "" : path.substr(query);
  return origin + NormalizePath(path.substr(0, query)) + tail;
}

}  // namespace net
