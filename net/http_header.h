// Reading a collected HTTP response header: the status code, the total size
// of the file and a redirect target. Pure functions of the header text, so
// they can be fed any bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// The decimal number at positions 9 to 11 (after "HTTP/1.1 "); a non-digit
// ends it. 0 when there is no digit there.
int ParseStatusCode(std::string_view header);

// The total size of the file: after the first "content-range: bytes" (any
// letter case, wherever it stands) the number after the "/" on that line;
// otherwise after the first "content-length" the number after the ":" on
// that line. Leading blanks are skipped. -1 when neither is there, the
// number is missing, negative or too large ("bytes 0-9/*").
int64_t ParseContentLength(std::string_view header);

// The target of the first "location:" line (any letter case), with its
// letter case kept and the blanks after the colon skipped, up to the end of
// the line. False when there is none or it is empty.
bool ParseRedirectTarget(std::string_view header, std::string* target);

}  // namespace net
