// ItemView: the bytes of one archive item, seen through a read-only mapped
// view that ends exactly at the item's name, and decoded into a pooled
// buffer when the item is compressed and the caller wants its contents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/mem_cache.h"
#include "pack/epk_format.h"
#include "platform/file.h"

namespace pack {

class EpkArchive;

class ItemView {
 public:
  ItemView() = default;
  ~ItemView();
  ItemView(const ItemView&) = delete;
  ItemView& operator=(const ItemView&) = delete;

  // The item's full backslash path; "" when it can't be rebuilt.
  const std::string& path() const { return path_; }
  // A copy of the item's record as it was when the view was opened.
  const ItemRecord& record() const { return record_; }
  // The stored bytes from the requested position on, then the name.
  const uint8_t* data() const { return data_; }
  // The bytes to use: the decoded contents of a decoded item (unpacked_length
  // bytes), otherwise the same as data().
  const uint8_t* current() const { return current_; }
  // Bytes mapped from the requested position to the end of the item's name.
  uint32_t available() const { return available_; }
  uint32_t unpacked_length() const { return record_.unpacked_length; }
  // The record's method is not "stored".
  bool compressed() const { return compressed_; }
  // True when current() holds the decoded contents.
  bool decoded() const { return static_cast<bool>(decoded_); }

 private:
  friend std::unique_ptr<ItemView> OpenItem(const EpkArchive& archive, int id, uint32_t offset,
                                            bool raw);
  std::string path_;
  ItemRecord record_{};
  platform::MappedView view_;
  // The archive whose whole mapping the view shows, null for a view of its
  // own.
  const EpkArchive* archive_ = nullptr;
  const uint8_t* data_ = nullptr;
  const uint8_t* current_ = nullptr;
  uint32_t available_ = 0;
  bool compressed_ = false;
  core::PoolBlock decoded_;
};

// Opens record `id` of `archive` at `offset` bytes into its stored data.
// With `raw`, or for a stored or empty item, current() shows the stored
// bytes followed by the name. Otherwise the item is decoded whole into a
// pooled buffer. Returns null, without a report, when the record's area
// lies outside the file, when the view can't be mapped, when a stored item
// claims more unpacked bytes than it stores, or when a decode buffer can't
// be had (or would be implausibly large for its stored bytes); a decoding
// failure, or a decoded length other than the record's, is reported with
// "DecompressFailed" and gives null. The view must be closed before the
// archive is.
std::unique_ptr<ItemView> OpenItem(const EpkArchive& archive, int id, uint32_t offset, bool raw);

// Releases the view and its decode buffer. Always true.
bool CloseItem(std::unique_ptr<ItemView> view);

}  // namespace pack
