// IniTable: the reader of INI-style UTF-16LE texts (the text table and the
// embedded configuration block), whose section and key names are reduced to
// CRC-32 hashes of their UTF-16LE form. Built once, then only read. Plus the
// list and trimming helpers SplitList and TrimSpaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// CRC-32 of the UTF-16LE bytes of `name` (UTF-8 here), up to its first
// U+0000; case-sensitive. NameHash("abc") == 0xAD957AB0.
uint32_t NameHash(std::string_view name);
// The same over UTF-16 units.
uint32_t NameHash16(std::u16string_view name);

// The text is UTF-16LE and starts with a byte-order mark (unit 0 is skipped
// as such whatever it holds). Lines are "key=value" (the key runs to the last
// "="), "[section]" headers, and comments from ";" to the line end; a "["
// abandons what its line held so far. Keys and values lose tabs (to spaces)
// and their outer spaces; the first value stored under an entry wins; lines
// that mean nothing are skipped silently. Values are kept as UTF-8.
//
// A U+0000 unit inside a text cuts the name or value it stands in at that
// point (what a consumer of zero-terminated texts would see); the rest of
// the line is scanned as usual, so later lines are not lost. A name that
// the cut leaves empty counts as empty: "[\0x]" is like "[]" and "\0x=v" like
// "=v". Stored values therefore never hold a U+0000.
class IniTable {
 public:
  // Parses the file at `path`; false when its size can't be taken, it can't
  // be read (reported by ReadWholeFile) or no scratch buffer can be had.
  // Malformed lines never fail a load.
  bool LoadFile(const std::string& path);
  // Parses `size` bytes of UTF-16LE text held by the caller; false only
  // without scratch memory.
  bool LoadText(const void* text, size_t size);
  // The value (UTF-8) stored under the two hashes, or null. Valid as long as
  // the table lives. Any thread once loaded.
  const std::string* Find(uint32_t section_hash, uint32_t key_hash) const;
  // The same by names ("" for no section).
  const std::string* Find(std::string_view section, std::string_view key) const;

  size_t size() const { return values_.size(); }
  // Which text produced each hash (the first one seen): the keys of lines
  // that held a value, and the section headers.
  const std::map<uint32_t, std::string>& key_names() const { return key_names_; }
  const std::map<uint32_t, std::string>& section_names() const { return section_names_; }

 private:
  // Scans `size` bytes of text in a pool block that has 8 bytes to spare.
  bool Scan(uint8_t* buffer, size_t size);

  std::map<uint64_t, std::string> values_;
  std::map<uint32_t, std::string> key_names_;
  std::map<uint32_t, std::string> section_names_;
};

// Splits `text` at `separator`; double quotes protect separators and are not
// kept; empty items are never produced.
std::vector<std::string> SplitList(std::string_view text, char separator);
// Removes leading and trailing spaces (not tabs) in place.
void TrimSpaces(std::string& text);

}  // namespace core
