// IniTable: one pass over the UTF-16LE text in a pool scratch copy; names
// become CRC-32 hashes of their UTF-16LE bytes. Plus SplitList, TrimSpaces.
#include "core/ini_table.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/crc32.h"
#include "core/file_helpers.h"
#include "core/mem_cache.h"
#include "core/text.h"

namespace core {
namespace {

constexpr char16_t kTab = 0x09;
constexpr char16_t kLineFeed = 0x0A;
constexpr char16_t kReturn = 0x0D;
constexpr char16_t kSpace = 0x20;

// The scan's state for one text; positions are unit indices.
class Scanner {
 public:
  // `bytes` holds `count` UTF-16LE units.
  Scanner(const uint8_t* bytes, size_t count, std::map<uint64_t, std::string>* values,
          std::map<uint32_t, std::string>* key_names,
          std::map<uint32_t, std::string>* section_names)
      : bytes_(bytes),
        count_(count),
        values_(values),
        key_names_(key_names),
        section_names_(section_names) {}

  void Run() {
    for (size_t i = 0; i < count_; ++i) {
      switch (Unit(i)) {
        case u'[':
          OpenSection(i);
          break;
        case u']':
          CloseSection(i);
          break;
        case u';':
          if (!comment_at_) comment_at_ = i;
          break;
        case u'=':
          Equals(i);
          break;
        case kLineFeed:
          EndLine(i);
          break;
        default:
          break;
      }
    }
  }

 private:
  void OpenSection(size_t i) {
    if (comment_at_) return;
    section_start_ = i + 1;
    line_start_.reset();
    value_start_.reset();
  }

  void CloseSection(size_t i) {
    if (comment_at_ || !section_start_) return;
    size_t start = *section_start_;
    section_start_.reset();
    if (i <= start) return;
    std::u16string name = Units(start, i);
    name.resize(std::min(name.size(), name.find(char16_t{0})));
    // A name that a U+0000 empties counts as the empty header "[]".
    if (name.empty()) return;
    current_section_ = NameHash16(name);
    if (!section_names_->count(current_section_)) {
      section_names_->emplace(current_section_, Utf16ToUtf8(name));
    }
  }

  // The key runs to the last "=" of its line, so it is only taken once the
  // line has ended (taking it at every "=" would cost time quadratic in the
  // length of a line full of them).
  void Equals(size_t i) {
    if (comment_at_ || !line_start_ || i == 0) return;
    if (*line_start_ == i) {
      line_start_.reset();
      return;
    }
    key_end_ = i;
    value_start_ = i + 1;
  }

  void EndLine(size_t i) {
    if (line_start_ && value_start_) StoreEntry(i);
    line_start_ = i + 1;
    value_start_.reset();
    section_start_.reset();
    comment_at_.reset();
  }

  // Stores the line's key and value (the line feed is at `line_feed`).
  void StoreEntry(size_t line_feed) {
    std::u16string key = Cleaned(*line_start_, key_end_);
    // A key that a U+0000 empties is an empty key: the line means nothing.
    if (key.empty()) return;
    uint32_t key_hash = NameHash16(key);
    if (!key_names_->count(key_hash)) key_names_->emplace(key_hash, Utf16ToUtf8(key));
    size_t end = line_feed;
    if (comment_at_) {
      end = *comment_at_;
    } else if (end > *value_start_ && Unit(end - 1) == kReturn) {
      --end;
    }
    uint64_t entry = (uint64_t{current_section_} << 32) | key_hash;
    if (!values_->count(entry)) values_->emplace(entry, Utf16ToUtf8(Cleaned(*value_start_, end)));
  }

  char16_t Unit(size_t i) const {
    return static_cast<char16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8));
  }
  // The units from `start` up to just before `end` (none when end <= start).
  std::u16string Units(size_t start, size_t end) const {
    std::u16string units;
    if (end > start) units.reserve(end - start);
    for (size_t i = start; i < end; ++i) units.push_back(Unit(i));
    return units;
  }

  // A key or value from the units [start, end): cut at its first U+0000 (as
  // every consumer of a zero-terminated text would see it), then cleaned:
  // tabs become spaces and, unless nothing else is left, the spaces at both
  // ends go.
  std::u16string Cleaned(size_t start, size_t end) const {
    size_t stop = start;
    while (stop < end && Unit(stop) != 0) ++stop;
    auto blank = [this](size_t i) { return Unit(i) == kSpace || Unit(i) == kTab; };
    size_t first = start;
    size_t last = stop;
    while (first < last && blank(first)) ++first;
    if (first == last) {
      first = start;
    } else {
      while (last > first && blank(last - 1)) --last;
    }
    std::u16string text;
    text.reserve(last - first);
    for (size_t i = first; i < last; ++i) text.push_back(Unit(i) == kTab ? kSpace : Unit(i));
    return text;
  }

  const uint8_t* bytes_;
  size_t count_;
  std::map<uint64_t, std::string>* values_;
  std::map<uint32_t, std::string>* key_names_;
  std::map<uint32_t, std::string>* section_names_;
  std::optional<size_t> line_start_ = 1;  // just after the byte-order mark
  std::optional<size_t> value_start_;
  std::optional<size_t> section_start_;
  std::optional<size_t> comment_at_;
  size_t key_end_ = 0;  // the last "=" of the line, while value_start_ is set
  uint32_t current_section_ = 0;
};

}  // namespace

uint32_t NameHash16(std::u16string_view name) {
  size_t zero = name.find(char16_t{0});
  if (zero != std::u16string_view::npos) name = name.substr(0, zero);
  uint32_t crc = 0;
  uint8_t bytes[2];
  for (char16_t unit : name) {
    bytes[0] = static_cast<uint8_t>(unit & 0xFF);
    bytes[1] = static_cast<uint8_t>(unit >> 8);
    crc = Crc32Update(crc, bytes, 2);
  }
  return crc;
}

uint32_t NameHash(std::string_view name) { return NameHash16(Utf8ToUtf16(name)); }

bool IniTable::LoadFile(const std::string& path) {
  uint32_t size = FileSize(path);
  if (size == 0xFFFFFFFFu) return false;
  PoolBlock scratch = AllocBlock(size_t{size} + 8);
  if (!scratch) return false;
  if (!ReadWholeFile(scratch.get(), size, path)) return false;
  return Scan(scratch.get(), size);
}

bool IniTable::LoadText(const void* text, size_t size) {
  if (size > SIZE_MAX - 8) return false;
  PoolBlock scratch = AllocBlock(size + 8);
  if (!scratch) return false;
  if (size > 0) std::memcpy(scratch.get(), text, size);
  return Scan(scratch.get(), size);
}

// Appends a UTF-16LE CR LF after `size` bytes of text in `buffer` (which has
// room for 8 more bytes) so the last line always ends, then scans the first
// (size + 4) / 2 units.
bool IniTable::Scan(uint8_t* buffer, size_t size) {
  static constexpr uint8_t kLineEnd[4] = {0x0D, 0x00, 0x0A, 0x00};
  std::memcpy(buffer + size, kLineEnd, sizeof(kLineEnd));
  std::memset(buffer + size + 4, 0, 4);
  Scanner(buffer, (size + 4) / 2, &values_, &key_names_, &section_names_).Run();
  return true;
}

const std::string* IniTable::Find(uint32_t section_hash, uint32_t key_hash) const {
  auto it = values_.find((uint64_t{section_hash} << 32) | key_hash);
  return it == values_.end() ? nullptr : &it->second;
}

const std::string* IniTable::Find(std::string_view section, std::string_view key) const {
  return Find(NameHash(section), NameHash(key));
}

std::vector<std::string> SplitList(std::string_view text, char separator) {
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  for (char c : text) {
    if (c == separator && quoted) {
      item.push_back(c);
    } else if (c == separator) {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else if (c == '"') {
      quoted = !quoted;
    } else {
      item.push_back(c);
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

void TrimSpaces(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

}  // namespace core
