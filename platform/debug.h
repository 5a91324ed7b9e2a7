// Debugger output and the debugger stop after a detected fault.
#pragma once

#include <string_view>

namespace platform {

// Writes text for a developer: to standard error when LAUNCHER_DEBUG is set
// to a non-empty value, nowhere otherwise.
void DebugOutput(std::string_view text);
// Stops in the debugger when one is attached (SIGTRAP); does nothing otherwise.
void DebugBreak();

}  // namespace platform
