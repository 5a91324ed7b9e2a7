// DownloadDriver: one download on the download thread. Tries the items of a
// mirror list round and round, resumes from the local file's length,
// follows redirects, writes the body and reports status, size, progress and
// rate to the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/url.h"
#include "platform/file.h"

namespace net {

class HttpSocket;

class DownloadDriver {
 public:
  // Works on `http`'s socket, fields and settings; `http` outlives it.
  explicit DownloadDriver(HttpSocket& http);
  ~DownloadDriver();

  // Runs the download to its end: true when the file at the local path is
  // complete; false when the list has no usable item or the abort flag was
  // seen (the partial file stays). May end the process from its boxes.
  bool Run();

 private:
  enum class Outcome { kComplete, kAbort, kRedirect, kNext };

  Outcome Attempt(const std::string& url, bool first_of_item, std::string* redirect);
  Outcome ConnectAndAsk(const UrlParts& parts, const std::string& url);
  Outcome Receive(int status);
  Outcome Body();
  bool PrepareFile();
  bool WritePiece(const uint8_t* data, size_t length);
  void Report();
  bool PauseBetweenRounds();
  Outcome Fail(Outcome outcome);
  bool Aborted() const;
  int64_t Scaled(int64_t value) const;
  void Post(uint32_t message, int64_t wparam, int64_t lparam);

  HttpSocket& http_;
  platform::File file_;
  bool file_opened_ = false;
  int64_t offset_ = 0;
  int64_t total_ = -1;
  uint64_t last_piece_ms_ = 0;
  uint64_t last_report_ms_ = 0;
};

}  // namespace net
