// DownloadJob: what one download is asked to fetch, fixed before its thread
// starts and only read while it runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace net {

class RunningDigest;

struct DownloadJob {
  // The mirrors of the file, in the order given (the list split at commas).
  std::vector<std::string> mirrors;
  // The item tried first.
  size_t first_mirror = 0;
  // Where the file is written, named from the whole list
  // (net/local_name.h); "" when the list names no usable file.
  std::string local_path;
  // False adds "Cache-Control: no-cache" to every request.
  bool cache_allowed = false;
  // Fed with the file's bytes from its start as they are written (and with
  // the part already on disk when a download resumes); null for none. Not
  // owned; used only by the download thread while it runs.
  RunningDigest* digest = nullptr;
};

}  // namespace net
