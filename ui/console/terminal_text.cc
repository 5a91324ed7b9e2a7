#include "ui/console/terminal_text.h"

namespace ui {

std::string TerminalText(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool line_break = c == '\n' || c == '\t' ||
                      (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (keep_line_breaks && line_break) {
      out += text[i];
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace ui
