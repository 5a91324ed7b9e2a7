// The profile reader and writer for launcher.ini, version.ini and the patch
// information file: UTF-8 (or UTF-16LE) INI files read and written the way the Windows
// profile functions treat them (section and key names without regard to
// case, values trimmed of surrounding blanks, at most 511 characters).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Values longer than this many characters are cut.
constexpr size_t kProfileValueMaxChars = 511;

// The value of `key` in `section` of the INI text `text`, or "" when either
// is missing. The first section of that name and its first such key count.
// Lines beginning with ";" are comments; a UTF-8 byte-order mark is skipped.
// A value in a pair of double (or single) quotes loses them. A line that
// holds a U+0000 means nothing (it would be cut wherever it is used).
std::string ProfileValue(std::string_view text, std::string_view section, std::string_view key);
// The same for a file; "" when the file can't be read. A file that begins
// with the UTF-16LE byte-order mark is read as UTF-16LE.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key);

// Every entry of the first section named `section`, in file order, as
// (key, value) with the value as ProfileValue gives it (a key that appears
// twice is listed twice). Empty when the section or the file is missing.
std::vector<std::pair<std::string, std::string>> ProfileSectionEntries(std::string_view text,
                                                                       std::string_view section);
std::vector<std::pair<std::string, std::string>> ReadProfileSection(const std::string& path,
                                                                    std::string_view section);

// True when `text` (or the file, read as above) has the section.
bool ProfileHasSection(std::string_view text, std::string_view section);
bool ProfileFileHasSection(const std::string& path, std::string_view section);

// `text` with `key` in `section` set to `value`: an existing line is
// rewritten in place, a new key goes after the section's last entry, a new
// section goes to the end; every other byte stays as it was. The file's line
// ending (CR LF or LF) is kept. False when a name or the value holds a line
// break, or a name is empty or holds "]" or "=" (where it applies).
bool SetProfileValue(std::string* text, std::string_view section, std::string_view key,
                     std::string_view value);
// The same for the UTF-16LE bytes of a profile after its byte-order mark:
// the value (as valid UTF-8; anything invalid becomes U+FFFD) goes in, and
// every byte outside the changed line stays as it was, lone surrogates and
// an odd last byte included.
bool SetUtf16ProfileValue(std::string* bytes, std::string_view section, std::string_view key,
                          std::string_view value);
// The same for a file (created when missing), replaced atomically: a crash
// leaves the old file or the new one. A UTF-16LE file stays UTF-16LE, and
// its bytes outside the changed line stay as they were (lone surrogates and
// an odd last byte too). False when it can't be replaced.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace engine
