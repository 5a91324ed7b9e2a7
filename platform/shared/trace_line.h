// Pieces of the platform layer that every system's implementation shares:
// the trace line's text and the command line as the trace shows it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The fields escaped (EscapeTraceField), joined by tabs, ended by a line feed.
std::string TraceLine(std::initializer_list<std::string_view> fields);

// A program's arguments joined by blanks, as a started program's trace line
// shows its command line.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace platform
