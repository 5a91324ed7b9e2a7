// Pieces of the platform layer that every system's implementation shares:
// the trace line's text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The fields escaped (EscapeTraceField), joined by tabs, ended by a line feed.
std::string TraceLine(std::initializer_list<std::string_view> fields);

}  // namespace platform
