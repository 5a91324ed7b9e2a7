// The trace of observable events for scripted runs and tests: with
// LAUNCHER_TRACE=FILE, one line per event is appended to FILE, its fields
// separated by a tab, and a tab, line feed or backslash inside a field
// written as \t, \n, \\. Lines of several threads never interleave.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// True when a trace file is set.
bool TraceEnabled();
// Appends one line made of `fields`. Does nothing when no trace file is set.
void Trace(std::initializer_list<std::string_view> fields);
// Escapes one field as above.
std::string EscapeTraceField(std::string_view field);
// Re-reads LAUNCHER_TRACE (for tests that change it).
void ResetTrace();

}  // namespace platform
