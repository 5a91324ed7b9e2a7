// Downloads of the small files that vouch for an update (signatures, the
// server information file) with a download client of their own: a size cap
// checked before each piece is written, a bounded number of attempts, and
// the mirror that served a companion file tried first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/process.h"

namespace engine {

// Largest information file (patch or server information) taken.
inline constexpr uint64_t kMaxInformationFileBytes = 1u << 20;

// `url_list` with its mirror number `first` (0-based, as
// HttpSocket::completed_mirror() counts) moved to the front, the others
// after it in their order; the list as it is when `first` is out of range.
std::string MirrorFirst(std::string_view url_list, int first);

// What a small download gives.
struct SmallFetch {
  DownloadResult result = DownloadResult::kAbandoned;
  std::string local_path;  // the client's file (complete only for kComplete)
  int mirror = -1;         // the mirror that completed it, -1 for none
};

// Downloads `url_list` into the configuration folder with a client of its
// own (so that its abort flag is never the engine's), each mirror tried
// about once. An answer of more than `max_bytes` body bytes fails the
// download before the excess is written: kAbandoned, like a list no mirror
// had. kStopped when the stop request was seen. Worker thread.
SmallFetch FetchSmallFile(Process& process, const std::string& url_list, uint64_t max_bytes);

}  // namespace engine
