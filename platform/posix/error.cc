// The last error of the calling thread and its text, on errno.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform {

int LastError() { return errno; }
void SetLastError(int code) { errno = code; }

std::string ErrorText(int code) {
  char buffer[256];
  buffer[0] = '\0';
  // The GNU strerror_r returns the text, which may or may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  if (!text || !*text) return "Unknown error " + std::to_string(code);
  return text;
}

bool IsDiskFull(int code) { return code == ENOSPC || code == EDQUOT; }

}  // namespace platform
