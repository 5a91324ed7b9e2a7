// Texts as a terminal may be given them. A terminal takes control
// characters as commands: an ESC sequence recolours, moves or clears, a
// carriage return overwrites the line. Status lines, versions and box texts
// can carry what servers sent (an address, a reason), so none reaches the
// terminal raw.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// `text` with every control character (C0, DEL, and C1 in UTF-8) as "?".
// With `keep_line_breaks`, a line feed, a carriage return before one, and a
// tab stay: a box's text is several lines.
std::string TerminalText(std::string_view text, bool keep_line_breaks = false);

}  // namespace ui
