// The system's error code of the calling thread (errno here) and its text.
#pragma once

#include <string>

namespace platform {

// The calling thread's last error code, 0 for none. It tells why a system
// call failed only when read right after that call: later calls, also ones
// that succeed or whose failure is expected, may change it. A report of a
// failure captures it there and passes it on (core::ReportSystemError).
int LastError();
void SetLastError(int code);
// The system's text for an error code; "Unknown error N" when it has none.
std::string ErrorText(int code);
// True when `code` says that the disk (or the user's quota) is full.
bool IsDiskFull(int code);

}  // namespace platform
