// The free areas of an archive being changed, in table order, with a
// first-fit search that skips whole blocks of areas too small to matter, so
// that a patch of many items costs no scan of every free record per item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

class FreeList {
 public:
  // One free record: its table-order key, its record id and its area length.
  struct Entry {
    uint64_t order;
    int id;
    uint32_t length;
  };

  // Empties the list.
  void Clear();
  // Adds a free record. `order` places it in table order (records added in
  // increasing order append at the end cheaply).
  void Insert(uint64_t order, int id, uint32_t length);
  // The first record in table order whose area holds at least `length`
  // bytes: its area shrinks by `length` (cut off its front) and its id is
  // returned; -1 when no area is large enough.
  int TakeFirstFit(uint32_t length);
  size_t size() const { return size_; }
  // Every entry in table order (for tests and checks).
  std::vector<Entry> Entries() const;

 private:
  struct Block {
    std::vector<Entry> entries;
    uint32_t max_length = 0;
  };
  static void Refresh(Block* block);

  std::vector<Block> blocks_;
  size_t size_ = 0;
};

}  // namespace pack
