// EpkBuilder: writes a new archive from a set of files and directories, for
// the operators' tools (packing a folder, making a patch) and for tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "pack/epk_format.h"

namespace pack {

class EpkBuilder {
 public:
  // A directory at a backslash path ("data\map"); its parents are added too.
  // False (with `error`) when the path is empty or another item of the same
  // hash is there already (two paths that differ only in letter case).
  bool AddDirectory(std::string_view path, std::string* error);
  // A file and its contents, compressed with `method` (1 stored, 2 or 3
  // LZO1X, 4 LZMA; stored when compression doesn't make it smaller). Its
  // digest is the MD5 of the contents. Parents are added.
  bool AddFile(std::string_view path, std::string_view contents, int method, std::string* error);
  // A file exactly as another archive stores it: flags, method, lengths,
  // words and digest from `record`, and its stored bytes (without name).
  bool AddRawFile(std::string_view path, const ItemRecord& record, std::string_view stored,
                  std::string* error);
  size_t item_count() const { return items_.size(); }

  // Writes the archive to a temporary file beside `path` and renames it over
  // `path`. Items lie in path order from offset 64, then the table, sorted by
  // hash, with a capacity of the next multiple of 5000 above the item count.
  // False (with `error`) on a write failure or beyond 2 GiB.
  bool Write(const std::string& path, std::string* error) const;

 private:
  struct Item {
    std::string path;  // as given
    ItemRecord record{};
    std::string stored;
  };
  bool AddItem(std::string_view path, bool directory, Item item, std::string* error);

  std::map<uint32_t, Item> items_;
};

}  // namespace pack
