// The profile reader and writer: one line scanner shared by both, so that a
// value is found and rewritten by the same rules.
#include "engine/profile.h"

#include <cstdint>
#include <optional>

#include "core/text.h"
#include "platform/file.h"

namespace engine {
namespace {

// A profile file larger than this is not read (it can't be a profile).
constexpr int64_t kMaxProfileBytes = 64 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Cuts a UTF-8 text after `max_chars` characters.
std::string CutChars(std::string_view s, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return std::string(s.substr(0, i));
      ++chars;
    }
  }
  return std::string(s);
}

// One line of the text: where it starts and ends (before its line break)
// and what kind of line it is.
struct Line {
  size_t begin = 0;
  size_t end = 0;   // before "\n" (a "\r" before it is part of the line)
  size_t next = 0;  // start of the next line
  bool is_section = false;
  std::string_view name;  // section name, or key for an entry
  bool is_entry = false;
  size_t value_begin = 0;  // first byte after "=" and the blanks after it
};

Line ReadLine(std::string_view text, size_t begin) {
  Line line;
  line.begin = begin;
  size_t nl = text.find('\n', begin);
  line.end = nl == std::string_view::npos ? text.size() : nl;
  line.next = nl == std::string_view::npos ? text.size() : nl + 1;
  std::string_view body = text.substr(begin, line.end - begin);
  std::string_view trimmed = Trim(body);
  if (trimmed.empty() || trimmed.front() == ';') return line;
  // A U+0000 would cut a name or value wherever a zero-terminated text is
  // made of it: such a line means nothing.
  if (body.find('\0') != std::string_view::npos) return line;
  if (trimmed.front() == '[') {
    line.is_section = true;
    std::string_view inner = trimmed.substr(1);
    size_t close = inner.find(']');
    line.name = Trim(close == std::string_view::npos ? inner : inner.substr(0, close));
    return line;
  }
  size_t eq = body.find('=');
  if (eq == std::string_view::npos) return line;
  line.is_entry = true;
  line.name = Trim(body.substr(0, eq));
  size_t v = begin + eq + 1;
  while (v < line.end && IsBlank(text[v])) ++v;
  line.value_begin = v;
  return line;
}

size_t SkipBom(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// Where a key lives: the entry line, or, when only the section exists, the
// end of the section's last non-empty line.
struct Place {
  bool section_found = false;
  std::optional<Line> entry;
  size_t insert_at = 0;  // start of the line after the section's last entry
};

Place Locate(std::string_view text, std::string_view section, std::string_view key) {
  Place place;
  bool in_section = false;
  for (size_t pos = SkipBom(text); pos < text.size();) {
    Line line = ReadLine(text, pos);
    pos = line.next;
    if (line.is_section) {
      if (in_section) break;  // only the first section of the name counts
      if (core::EqualsAsciiNoCase(line.name, section)) {
        in_section = true;
        place.section_found = true;
        place.insert_at = line.next;
      }
      continue;
    }
    if (!in_section) continue;
    if (line.is_entry && core::EqualsAsciiNoCase(line.name, key)) {
      place.entry = line;
      return place;
    }
    if (!Trim(text.substr(line.begin, line.end - line.begin)).empty()) place.insert_at = line.next;
  }
  return place;
}

std::string LineEnding(std::string_view text) {
  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return "\r\n";
  return nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool ReadWholeText(const std::string& path, std::string* out) {
  platform::File file =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  if (!file.valid()) return false;
  int64_t size = file.Size();
  if (size < 0 || size > kMaxProfileBytes) return false;
  out->resize(static_cast<size_t>(size));
  int64_t got = size == 0 ? 0 : file.Read(out->data(), out->size());
  if (got < 0) return false;
  out->resize(static_cast<size_t>(got));
  return true;
}

constexpr char kUtf16Bom[] = "\xFF\xFE";

// Reads a profile file as UTF-8 text; a UTF-16LE file with its byte-order
// mark (as patch information files are published, too) is converted.
// `utf16` tells which it was.
bool ReadProfileText(const std::string& path, std::string* out, bool* utf16) {
  if (!ReadWholeText(path, out)) return false;
  *utf16 = out->compare(0, 2, kUtf16Bom) == 0;
  if (*utf16) *out = core::Utf16LeBytesToUtf8(std::string_view(*out).substr(2));
  return true;
}

// The value of an entry line: trimmed, a pair of outer quotes removed, cut
// after kProfileValueMaxChars characters.
std::string EntryValue(std::string_view text, const Line& line) {
  std::string_view value = Trim(text.substr(line.value_begin, line.end - line.value_begin));
  // A value in a pair of quotes ("bin\game.exe" or 'x') loses them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return CutChars(value, kProfileValueMaxChars);
}

// A lossless UTF-8 view of UTF-16LE bytes for rewriting: like UTF-8, but a
// lone surrogate unit becomes its own 3-byte form (ED A0..BF xx), which
// valid UTF-8 never holds, so FromLossless gives back the very same units.
// The line scanner only looks at ASCII bytes, which both forms share.
std::string ToLossless(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::string out;
  out.reserve(units.size());
  char buffer[4];
  for (size_t pos = 0; pos < units.size();) {
    char16_t unit = units[pos];
    bool lone = unit >= 0xD800 && unit <= 0xDFFF &&
                (unit >= 0xDC00 || pos + 1 >= units.size() || units[pos + 1] < 0xDC00 ||
                 units[pos + 1] > 0xDFFF);
    if (lone) {
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
      ++pos;
      continue;
    }
    out.append(buffer, core::EncodeUtf8(core::DecodeUtf16(units, &pos), buffer));
  }
  return out;
}

std::string FromLossless(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  auto put = [&out](char16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  };
  char16_t units[2];
  for (size_t pos = 0; pos < text.size();) {
    auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (byte(pos) == 0xED && pos + 2 < text.size() && byte(pos + 1) >= 0xA0 &&
        byte(pos + 1) <= 0xBF && (byte(pos + 2) & 0xC0) == 0x80) {
      put(static_cast<char16_t>(0xD000 | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F)));
      pos += 3;
      continue;
    }
    size_t n = core::EncodeUtf16(core::DecodeUtf8(text, &pos), units);
    for (size_t k = 0; k < n; ++k) put(units[k]);
  }
  return out;
}

}  // namespace

bool SetUtf16ProfileValue(std::string* bytes, std::string_view section, std::string_view key,
                          std::string_view value) {
  std::string odd = bytes->size() % 2 ? bytes->substr(bytes->size() - 1) : "";
  std::string text = ToLossless(*bytes);
  // The new value as valid UTF-8, so none of it reads as a lone surrogate.
  std::string clean = core::Utf16ToUtf8(core::Utf8ToUtf16(value));
  if (!SetProfileValue(&text, section, key, clean)) return false;
  *bytes = FromLossless(text) + odd;
  return true;
}

std::string ProfileValue(std::string_view text, std::string_view section, std::string_view key) {
  Place place = Locate(text, section, key);
  if (!place.entry) return "";
  return EntryValue(text, *place.entry);
}

std::vector<std::pair<std::string, std::string>> ProfileSectionEntries(std::string_view text,
                                                                       std::string_view section) {
  std::vector<std::pair<std::string, std::string>> entries;
  bool in_section = false;
  for (size_t pos = SkipBom(text); pos < text.size();) {
    Line line = ReadLine(text, pos);
    pos = line.next;
    if (line.is_section) {
      if (in_section) break;
      in_section = core::EqualsAsciiNoCase(line.name, section);
    } else if (in_section && line.is_entry) {
      entries.emplace_back(std::string(line.name), EntryValue(text, line));
    }
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> ReadProfileSection(const std::string& path,
                                                                    std::string_view section) {
  std::string text;
  bool utf16 = false;
  if (!ReadProfileText(path, &text, &utf16)) return {};
  return ProfileSectionEntries(text, section);
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key) {
  std::string text;
  bool utf16 = false;
  if (!ReadProfileText(path, &text, &utf16)) return "";
  return ProfileValue(text, section, key);
}

bool ProfileHasSection(std::string_view text, std::string_view section) {
  return Locate(text, section, "").section_found;
}

bool ProfileFileHasSection(const std::string& path, std::string_view section) {
  std::string text;
  bool utf16 = false;
  return ReadProfileText(path, &text, &utf16) && ProfileHasSection(text, section);
}

bool SetProfileValue(std::string* text, std::string_view section, std::string_view key,
                     std::string_view value) {
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' ||
      Trim(section) != section || Trim(key) != key) {
    return false;
  }
  std::string eol = LineEnding(*text);
  Place place = Locate(*text, section, key);
  if (place.entry) {
    const Line& line = *place.entry;
    size_t value_end = line.end;
    if (value_end > line.value_begin && (*text)[value_end - 1] == '\r') --value_end;
    text->replace(line.value_begin, value_end - line.value_begin, value);
    return true;
  }
  std::string entry = std::string(key) + "=" + std::string(value) + eol;
  if (place.section_found) {
    // The section's last line may lack a line break at the end of the file.
    if (place.insert_at == text->size() && !text->empty() && text->back() != '\n') {
      text->append(eol);
      place.insert_at = text->size();
    }
    text->insert(place.insert_at, entry);
    return true;
  }
  if (!text->empty() && text->back() != '\n') text->append(eol);
  text->append("[" + std::string(section) + "]" + eol + entry);
  return true;
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::string text;
  if (!ReadWholeText(path, &text)) {
    // A missing file is created; one that exists but can't be read is left
    // alone rather than replaced by a file holding only this key.
    if (platform::IsRegularFile(path)) return false;
    text.clear();
  }
  // The file keeps its encoding.
  if (text.compare(0, 2, kUtf16Bom) == 0) {
    std::string bytes = text.substr(2);
    if (!SetUtf16ProfileValue(&bytes, section, key, value)) return false;
    text = kUtf16Bom + bytes;
  } else if (!SetProfileValue(&text, section, key, value)) {
    return false;
  }
  return platform::ReplaceFileAtomically(path, text.data(), text.size());
}

}  // namespace engine
