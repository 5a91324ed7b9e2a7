// The manifest's text form: one line per file, archive and item, fields
// separated by tabs, the path always last.
#include "pack/manifest.h"

#include <charconv>

namespace pack {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 15];
  }
  return out;
}

bool ReadHex(std::string_view text, uint8_t* bytes, size_t size) {
  if (text.size() != size * 2) return false;
  for (size_t i = 0; i < size; ++i) {
    size_t high = kHexDigits.find(text[2 * i]);
    size_t low = kHexDigits.find(text[2 * i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool IsSha256Text(std::string_view text) {
  uint8_t digest[32];
  return ReadHex(text, digest, sizeof digest);
}

template <typename T>
bool ReadNumber(std::string_view text, T* value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

bool PlainPath(std::string_view path) {
  return !path.empty() && path.find_first_of(std::string_view("\t\r\n\0", 4)) == path.npos;
}

bool ParseItem(const std::vector<std::string_view>& f, ManifestItem* item) {
  item->directory = f[0] == "dir";
  size_t at = 1;
  if (!item->directory) {
    if (f.size() != 9 || !ReadNumber(f[1], &item->method) ||
        !ReadNumber(f[2], &item->stored_length) || !ReadNumber(f[3], &item->unpacked_length)) {
      return false;
    }
    at = 4;
  } else if (f.size() != 5) {
    return false;
  }
  if (!ReadNumber(f[at], &item->word24) || !ReadNumber(f[at + 1], &item->word28) ||
      !ReadHex(f[at + 2], item->digest, sizeof item->digest)) {
    return false;
  }
  if (!item->directory) {
    if (!IsSha256Text(f[7])) return false;
    item->sha256 = std::string(f[7]);
  }
  item->path = std::string(f.back());
  return PlainPath(item->path) && IsContainedPath(item->path);
}

// One line after the magic; false for anything unexpected.
bool ParseLine(std::string_view line, Manifest* m) {
  std::vector<std::string_view> f = SplitTabs(line);
  if (f[0] == "version" && f.size() == 2 && m->version.empty() && !f[1].empty()) {
    m->version = std::string(f[1]);
    return true;
  }
  if (f[0] == "file" && f.size() == 4) {
    ManifestFile file;
    if (!ReadNumber(f[1], &file.size) || !IsSha256Text(f[2])) return false;
    file.sha256 = std::string(f[2]);
    file.path = std::string(f[3]);
    if (!IsContainedPath(file.path)) return false;
    m->files.push_back(std::move(file));
    return true;
  }
  if (f[0] == "archive" && f.size() == 4) {
    ManifestArchive archive;
    if (!ReadNumber(f[1], &archive.word4) || !ReadNumber(f[2], &archive.word12)) return false;
    archive.path = std::string(f[3]);
    if (!IsContainedPath(archive.path)) return false;
    m->archives.push_back(std::move(archive));
    return true;
  }
  if ((f[0] == "item" || f[0] == "dir") && !m->archives.empty()) {
    ManifestItem item;
    if (!ParseItem(f, &item)) return false;
    m->archives.back().items.push_back(std::move(item));
    return true;
  }
  return false;
}

}  // namespace

bool IsContainedPath(std::string_view path) {
  if (path.empty() || path.find_first_of(std::string_view("\t\r\n\0", 4)) != path.npos) {
    return false;
  }
  if (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool WriteManifestText(const Manifest& manifest, std::string* text, std::string* error) {
  std::string out = std::string(kManifestMagic) + "\n";
  out += "version\t" + manifest.version + "\n";
  auto bad = [&](const std::string& path) {
    *error = "a path can't hold a tab, a line break or a zero byte: " + path;
    return false;
  };
  for (const ManifestFile& file : manifest.files) {
    if (!PlainPath(file.path)) return bad(file.path);
    out += "file\t" + std::to_string(file.size) + "\t" + file.sha256 + "\t" + file.path + "\n";
  }
  for (const ManifestArchive& archive : manifest.archives) {
    if (!PlainPath(archive.path)) return bad(archive.path);
    out += "archive\t" + std::to_string(archive.word4) + "\t" + std::to_string(archive.word12) +
           "\t" + archive.path + "\n";
    for (const ManifestItem& item : archive.items) {
      if (!PlainPath(item.path)) return bad(item.path);
      std::string words = std::to_string(item.word24) + "\t" + std::to_string(item.word28) + "\t" +
                          Hex(item.digest, sizeof item.digest);
      if (item.directory) {
        out += "dir\t" + words + "\t" + item.path + "\n";
      } else {
        out += "item\t" + std::to_string(item.method) + "\t" + std::to_string(item.stored_length) +
               "\t" + std::to_string(item.unpacked_length) + "\t" + words + "\t" + item.sha256 +
               "\t" + item.path + "\n";
      }
    }
  }
  *text = std::move(out);
  return true;
}

bool ParseManifestText(std::string_view text, Manifest* manifest, std::string* error) {
  Manifest result;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    bool ok = number == 1 ? line == kManifestMagic : ParseLine(line, &result);
    if (!ok) {
      *error = "line " + std::to_string(number) + " of the manifest is not understood";
      return false;
    }
  }
  if (result.version.empty()) {
    *error = number == 0 ? "the manifest is empty" : "the manifest names no version";
    return false;
  }
  *manifest = std::move(result);
  return true;
}

}  // namespace pack
