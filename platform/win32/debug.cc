// Developer output: the debugger's output (OutputDebugString) always, and
// standard error too when LAUNCHER_DEBUG is set; the stop in a debugger.
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/win32_util.h"

namespace platform {

void DebugOutput(std::string_view text) {
  if (IsDebuggerPresent()) OutputDebugStringW(win32::Widen(text).c_str());
  const char* enabled = std::getenv("LAUNCHER_DEBUG");
  if (!enabled || !*enabled) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void DebugBreak() {
  if (IsDebuggerPresent()) ::DebugBreak();
}

}  // namespace platform
