// Splitting of download URLs into host, object and port, with the
// characters that a URL can't hold escaped as a browser escapes them, and
// the resolution of a redirect target against the URL it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

struct UrlParts {
  std::string host;    // name, dotted quad or "[IPv6]", as written (never empty)
  std::string object;  // path and query, escaped, starting with "/"
  uint16_t port = 80;  // the explicit port, else 80 (443 for https)
  // "https://": TLS, with the server's identity checked.
  bool secure = false;
};

// Longest URL, host and object accepted.
constexpr size_t kMaxUrlBytes = 2084;

// Splits an absolute "http://" or "https://" URL (the scheme in any letter
// case). Rejects (false, `parts` untouched) anything else: another scheme or none, user
// information ("user@host"), a host with characters outside letters, digits,
// "." and "-" or with an empty label ("." and ".." are no hosts; one
// trailing "." is allowed) unless it is a bracketed IPv6 literal ("[::1]", kept with its
// brackets, as the Host header wants it), a port that isn't 1 to 65535, and
// URLs longer than kMaxUrlBytes. Leading and trailing blanks are ignored;
// a fragment ("#...") is dropped; a backslash in the path counts as "/".
bool SplitUrl(std::string_view url, UrlParts* parts);

// The host as a resolver or socket takes it: an IPv6 literal without its
// brackets, anything else as it stands.
std::string BareHost(std::string_view host);
// `text` with every "%XX" (two hex digits) turned into its byte; a "%"
// without two hex digits after it stays as it is.
std::string PercentDecode(std::string_view text);
// `text` without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// Escapes what a URL can't hold: bytes below 0x21 and above 0x7E everywhere,
// and '"', '<', '>', '`', '{', '}' in the path, as "%XX" (upper-case hex).
// A "%" is kept as it stands.
std::string EscapeObject(std::string_view object);

// The URL that a redirect `target` names, seen from `base` (a URL that
// SplitUrl accepts): an absolute URL as it stands, "//host/..." with the
// base's scheme, "/path" on the base's scheme, host and port, anything else
// relative to the base's folder ("." and ".." segments resolved). Letter
// case is kept. "" when the target is empty or the base doesn't split.
std::string ResolveRedirect(std::string_view base, std::string_view target);

}  // namespace net
