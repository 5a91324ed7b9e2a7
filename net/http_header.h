// Reading a collected HTTP response header: the status code, the framing
// headers a download depends on (length, range, transfer coding) and a
// redirect target. Pure functions of the header text, so they can be fed any
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Largest size taken from the network (1 EiB). Anything above is refused
// before any arithmetic, so sums and differences of sizes and offsets never
// overflow.
constexpr int64_t kLargestSize = int64_t{1} << 60;

// What a download needs to know of a response header.
struct ResponseHeader {
  int status = 0;
  // False when the framing headers can't be trusted: a Content-Length that
  // isn't a number or disagrees with another one, a size above
  // kLargestSize, a Content-Range that can't be read or disagrees with
  // another one. Such an answer is never used.
  bool sound = true;
  // Content-Length, -1 when there is none.
  int64_t content_length = -1;
  // "Content-Range: bytes first-last/total" (or "bytes */total");
  // range_first and range_last are -1 for "*", range_total -1 for "*".
  bool has_range = false;
  int64_t range_first = -1;
  int64_t range_last = -1;
  int64_t range_total = -1;
  // A Transfer-Encoding other than "identity" (chunked, gzip, ...): the body
  // is not the file's bytes as they stand.
  bool transfer_coded = false;
  // The first Location header's value, blanks trimmed; empty when none.
  std::string location;
};

// The decimal number at positions 9 to 11 (after "HTTP/1.1 "); a non-digit
// ends it. 0 when there is no digit there.
int ParseStatusCode(std::string_view header);

// Reads the status line and every header line. A header's name is the text
// before the line's first ":", matched whole and without regard to case
// (so "Content-Location" is not "Location"); blanks after the colon are
// optional. Lines without a colon are skipped.
ResponseHeader ParseResponseHeader(std::string_view header);

// The total size of the file: the Content-Range total when there is one,
// else the Content-Length; -1 when neither is known or the header isn't
// sound.
int64_t ParseContentLength(std::string_view header);

// The Location header's value (letter case kept). False when there is none
// or it is empty.
bool ParseRedirectTarget(std::string_view header, std::string* target);

}  // namespace net
