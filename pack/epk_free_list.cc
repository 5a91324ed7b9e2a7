// First-fit over free areas in table order, kept as sorted blocks that know
// their largest area.
#include "pack/epk_free_list.h"

#include <algorithm>

namespace pack {
namespace {

constexpr size_t kBlockEntries = 256;

}  // namespace

void FreeList::Clear() {
  blocks_.clear();
  size_ = 0;
}

void FreeList::Refresh(Block* block) {
  uint32_t max = 0;
  for (const Entry& e : block->entries) max = std::max(max, e.length);
  block->max_length = max;
}

void FreeList::Insert(uint64_t order, int id, uint32_t length) {
  Entry entry{order, id, length};
  ++size_;
  if (blocks_.empty() || blocks_.back().entries.back().order <= order) {
    if (blocks_.empty() || blocks_.back().entries.size() >= kBlockEntries) blocks_.emplace_back();
    Block& last = blocks_.back();
    last.entries.push_back(entry);
    last.max_length = std::max(last.max_length, length);
    return;
  }
  // The first block whose last entry comes after the new one takes it.
  auto it = std::partition_point(blocks_.begin(), blocks_.end(),
                                 [&](const Block& b) { return b.entries.back().order <= order; });
  Block& block = *it;
  auto pos = std::upper_bound(block.entries.begin(), block.entries.end(), order,
                              [](uint64_t o, const Entry& e) { return o < e.order; });
  block.entries.insert(pos, entry);
  block.max_length = std::max(block.max_length, length);
  if (block.entries.size() >= 2 * kBlockEntries) {
    Block tail;
    tail.entries.assign(block.entries.begin() + kBlockEntries, block.entries.end());
    block.entries.resize(kBlockEntries);
    Refresh(&block);
    Refresh(&tail);
    blocks_.insert(it + 1, std::move(tail));
  }
}

int FreeList::TakeFirstFit(uint32_t length) {
  for (Block& block : blocks_) {
    if (block.max_length < length) continue;
    for (Entry& e : block.entries) {
      if (e.length < length) continue;
      bool was_max = e.length == block.max_length;
      e.length -= length;
      if (was_max && length > 0) Refresh(&block);
      return e.id;
    }
  }
  return -1;
}

std::vector<FreeList::Entry> FreeList::Entries() const {
  std::vector<Entry> all;
  all.reserve(size_);
  for (const Block& b : blocks_) all.insert(all.end(), b.entries.begin(), b.entries.end());
  return all;
}

}  // namespace pack
