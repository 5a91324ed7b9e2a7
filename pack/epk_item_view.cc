// Opening an item: its mapped view, its full path and, for a compressed
// item, its decoded contents.
#include "pack/epk_item_view.h"

#include <algorithm>

#include "pack/codec.h"
#include "pack/epk_archive.h"
#include "pack/epk_report.h"

namespace pack {
namespace {

// No item decodes to more than this, and none to more than this many times
// its stored length (plus a little): a damaged length can't make the
// program ask for gigabytes.
constexpr uint64_t kMaxUnpackedBytes = 1ull << 30;
constexpr uint64_t kMaxExpansion = 16384;
constexpr uint64_t kExpansionSlack = 1 << 20;

bool PlausibleUnpackedLength(const ItemRecord& r) {
  return r.unpacked_length <= kMaxUnpackedBytes &&
         r.unpacked_length <= uint64_t{r.stored_length} * kMaxExpansion + kExpansionSlack;
}

}  // namespace

std::unique_ptr<ItemView> OpenItem(const EpkArchive& archive, int id, uint32_t offset, bool raw) {
  if (id < 0 || id >= archive.record_ids()) return nullptr;
  auto view = std::make_unique<ItemView>();
  const ItemRecord& r = archive.record(id);
  view->record_ = r;
  uint64_t area = uint64_t{r.stored_length} + r.name_length;
  uint64_t position = uint64_t{r.data_offset} + offset;
  if (offset >= area || uint64_t{r.data_offset} + area > archive.file_size()) return nullptr;
  if (archive.mapped() != nullptr) {
    // The archive is mapped as a whole: the view is a window on it.
    view->data_ = archive.mapped() + position;
    view->archive_ = &archive;
  } else {
    uint64_t granularity = platform::AllocationGranularity();
    uint64_t start = position / granularity * granularity;
    uint64_t delta = position - start;
    uint64_t length = delta + area - offset;
    if (!view->view_.Map(archive.file(), start, length)) return nullptr;
    view->data_ = view->view_.data() + delta;
  }
  view->current_ = view->data_;
  view->available_ = static_cast<uint32_t>(area - offset);
  view->compressed_ = r.method != kMethodStored;
  if (!archive.FullPath(r.path_hash, &view->path_)) view->path_.clear();
  if (raw || r.unpacked_length == 0) return view;
  if (!view->compressed_) {
    // A stored item shows its own bytes; it can't hold more than it stores.
    if (r.unpacked_length > r.stored_length) return nullptr;
    return view;
  }
  if (!PlausibleUnpackedLength(r)) return nullptr;
  view->decoded_ = core::AllocBlock(r.unpacked_length);
  if (!view->decoded_) return nullptr;
  CodecJob job;
  job.method = r.method;
  job.direction = 0;
  job.source = view->data_;
  job.destination = view->decoded_.get();
  job.stored_length = r.stored_length;
  job.capacity = r.unpacked_length;
  job.input_length = static_cast<uint32_t>(
      std::min<uint64_t>(r.stored_length > offset ? r.stored_length - offset : 0, area - offset));
  job.output_length = r.unpacked_length;
  job.success = false;
  RunCodec(job.method, &job);
  // A block that ends early would leave part of the buffer unwritten.
  if (!job.success || job.output_length != r.unpacked_length) {
    ReportKey("DecompressFailed");
    return nullptr;
  }
  view->current_ = view->decoded_.get();
  return view;
}

ItemView::~ItemView() {
  // The item's pages of a whole-archive mapping are done with.
  if (archive_ != nullptr) {
    archive_->ReleaseMapped(uint64_t{record_.data_offset},
                            uint64_t{record_.stored_length} + record_.name_length);
  }
}

bool CloseItem(std::unique_ptr<ItemView> view) {
  view.reset();
  return true;
}

}  // namespace pack
