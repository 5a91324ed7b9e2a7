// DownloadDriver: one download on the download thread. Tries the mirrors of
// a list round and round, resumes from the local file's length, follows
// redirects, decides by the answer's status and framing what (if anything)
// to write where, writes the body and reports status, size, progress and
// rate to the window. The first round says every step; each further round
// says one line, its number and how it ended. A definite refusal (403,
// 404, 410) is said as such. The rate is averaged over the last seconds.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "net/client_socket.h"
#include "net/download_job.h"
#include "net/http_header.h"
#include "net/url.h"
#include "platform/file.h"

namespace net {

class HttpSocket;

class DownloadDriver {
 public:
  // Fetches `job` over `http`'s protocol layer and socket; both outlive it.
  DownloadDriver(HttpSocket& http, const DownloadJob& job);
  ~DownloadDriver();

  // Runs the download to its end: the index of the mirror that completed
  // the file at the job's local path; -1 when the list has no usable item
  // or names no file, or the abort flag was seen (the partial file stays).
  // May end the process from its boxes.
  int Run();
  // True after a Run that completed the file when the job's digest has
  // been fed exactly the file's bytes, from its first to its last; false
  // when there is no digest or the file was found complete on disk without
  // a body (the digest then knows nothing of it).
  bool digest_complete() const { return digest_complete_; }

 private:
  enum class Outcome { kComplete, kAbort, kRedirect, kNext };

  // One request for `url`, `redirects` redirects into its mirror's chain;
  // kRedirect leaves the next address in `redirect`.
  Outcome Attempt(const std::string& url, int redirects, std::string* redirect);
  Outcome ConnectAndAsk(const UrlParts& parts, const std::string& url);
  // The answer's steps, by status.
  Outcome Receive(const ResponseHeader& response);
  Outcome FullAnswer(const ResponseHeader& response);
  Outcome PartialAnswer(const ResponseHeader& response);
  Outcome RangeNotSatisfiable(const ResponseHeader& response);
  Outcome ReceiveBody();
  Outcome Complete(ClientSocket::CloseMode close);
  Outcome Refuse(const char* why);

  bool PrepareFile();
  bool WritePiece(const uint8_t* data, size_t length);
  bool CatchUpDigest();
  void Report();
  bool PauseBetweenRounds();
  Outcome Fail(Outcome outcome);
  bool Aborted() const;
  int64_t Scaled(int64_t value) const;
  void Post(uint32_t message, int64_t wparam, int64_t lparam);

  // The body's progress at one report, for the rate.
  struct RateSample {
    uint64_t ms;
    int64_t offset;
  };

  HttpSocket& http_;
  const DownloadJob& job_;
  // The address of the current attempt.
  std::string url_;
  std::deque<RateSample> rate_samples_;
  platform::File file_;
  bool file_opened_ = false;
  int64_t offset_ = 0;
  int64_t total_ = -1;
  // The total of the file that the bytes on disk were written for in this
  // download, -1 before any body began.
  int64_t written_for_total_ = -1;
  uint64_t last_piece_ms_ = 0;
  uint64_t last_report_ms_ = 0;
  // What the last progress report posted (-1: nothing yet in this body).
  int64_t posted_rate_ = -1;
  int64_t posted_offset_ = -1;
  // Bytes from the file's start that the job's digest holds, -1 when it is
  // out of step with the file (it is restarted before the next body).
  int64_t hashed_ = -1;
  bool digest_complete_ = false;
};

}  // namespace net
