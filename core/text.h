// Conversions between UTF-8 (every text in memory) and UTF-16LE (the text
// table, the configuration block and the name hash): the one place for them.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Invalid sequences become U+FFFD. A U+0000 unit is kept.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The UTF-16LE bytes of a UTF-8 text, and back (an odd last byte is dropped).
std::string Utf8ToUtf16LeBytes(std::string_view text);
std::string Utf16LeBytesToUtf8(std::string_view bytes);
// ASCII lower case ("A" to "Z" only).
std::string AsciiLower(std::string_view text);

}  // namespace core
