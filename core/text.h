// Conversions between UTF-8 (every text in memory) and UTF-16LE (the text
// table, the configuration block and the name hash): the one place for them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Invalid sequences become U+FFFD. A U+0000 unit is kept.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The UTF-16LE bytes of a UTF-8 text, and back (an odd last byte is dropped).
std::string Utf8ToUtf16LeBytes(std::string_view text);
std::string Utf16LeBytesToUtf8(std::string_view bytes);
// ASCII lower case ("A" to "Z" only; every other byte as it is).
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
// True when `a` and `b` are equal once both are ASCII-lower-cased.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// Step-wise forms for code that converts into fixed buffers. Each decoder
// returns the character at *pos and advances *pos past it (at least one unit);
// an invalid sequence gives U+FFFD. *pos must be below text.size().
char32_t DecodeUtf8(std::string_view text, size_t* pos);
char32_t DecodeUtf16(std::u16string_view text, size_t* pos);
// Encodes one character (1 to 4 bytes, or 1 to 2 units) into `out`, which
// has room for 4; returns the count written.
size_t EncodeUtf8(char32_t c, char* out);
size_t EncodeUtf16(char32_t c, char16_t* out);

}  // namespace core
