// The download thread: attempts over the mirror list, resume, redirects,
// the rules by which an answer is used or refused, the body loop and the
// notifications to the window.
#include "net/download_driver.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/format.h"
#include "core/launcher_table.h"
#include "net/ask_user.h"
#include "net/http_socket.h"
#include "net/redirect_step.h"
#include "net/running_digest.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "window/window.h"

namespace net {
namespace {

using CloseMode = ClientSocket::CloseMode;

// Pause after a whole round over the list failed, so that servers that
// refuse at once are not hammered and no CPU is burnt.
constexpr uint32_t kRoundPauseMs = 1000;
constexpr uint32_t kConnectWaitMs = 1000;
constexpr int64_t kLargestPlainTotal = 2147483647;
// Room kept free on the disk beyond the rest of the file.
constexpr uint64_t kSpareDiskBytes = 4096;
// Piece in which a resumed file's existing part is read into the digest.
constexpr size_t kDigestReadBytes = size_t{1} << 20;
// How often a stalled body looks at the rate until it has shown 0.
constexpr uint64_t kRateRefreshMs = 1000;
// The rate shown is the average over this much of the recent past.
constexpr uint64_t kRateWindowMs = 4000;

// Texts added after installations received their tables, with their
// English text for a table that lacks them.
constexpr char kNotOnServerKey[] = "NotOnServer";
constexpr char kNotOnServerText[] = "not found on the server: %s (HTTP %u)";
constexpr char kTooLargeKey[] = "FileTooLarge";
constexpr char kTooLargeText[] = "%s is longer than %s bytes, more than it may be: refused";
constexpr char kRetryRoundKey[] = "RetryRound";
constexpr char kRetryRoundText[] = "Round %u: %s Trying again...";

std::string TextOr(const char* key, const char* fallback) {
  std::string text = core::GetText(key);
  return text.rfind(std::string(key) + ":isn't in str_tab:", 0) == 0 ? fallback : text;
}

// Answers that say the file isn't there for us, as opposed to a server or
// network in trouble.
bool DefiniteRefusal(int status) { return status == 403 || status == 404 || status == 410; }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

DownloadDriver::DownloadDriver(HttpSocket& http, const DownloadJob& job) : http_(http), job_(job) {}
DownloadDriver::~DownloadDriver() = default;

bool DownloadDriver::Aborted() const { return http_.abort_requested(); }

void DownloadDriver::Post(uint32_t message, int64_t wparam, int64_t lparam) {
  if (http_.window() != nullptr) http_.window()->Post(message, wparam, lparam);
}

int64_t DownloadDriver::Scaled(int64_t value) const {
  return total_ > kLargestPlainTotal ? value / 100 : value;
}

int DownloadDriver::Run() {
  const std::vector<std::string>& items = job_.mirrors;
  UrlParts parts;
  bool usable = false;
  for (const std::string& item : items) usable = usable || SplitUrl(item, &parts);
  if (!usable || job_.local_path.empty()) return -1;
  size_t index = job_.first_mirror % items.size();
  std::string url = items[index];
  int redirects = 0;
  uint32_t round = 1;
  while (true) {
    std::string target;
    Outcome outcome = Attempt(url, redirects, &target);
    if (outcome == Outcome::kComplete || outcome == Outcome::kAbort) {
      http_.set_quiet(false);
      return outcome == Outcome::kComplete ? static_cast<int>(index) : -1;
    }
    if (outcome == Outcome::kRedirect) {
      ++redirects;
      url = std::move(target);
      continue;
    }
    // A failed attempt, a refused redirect or a redirect chain that is too
    // long: the next item.
    index = (index + 1) % items.size();
    if (index == job_.first_mirror % items.size()) {
      // The rounds go on without end; each says one line, how it ended,
      // and the attempts of the next ones repeat nothing of the first's.
      std::string ended = http_.last_status();
      http_.set_quiet(false);
      uint32_t limit = http_.round_limit();
      if (limit != 0 && round >= limit) return -1;
      http_.PostStatus(core::SafeFormat(TextOr(kRetryRoundKey, kRetryRoundText), {round, ended}));
      http_.set_quiet(true);
      ++round;
      if (!PauseBetweenRounds()) {
        http_.set_quiet(false);
        return -1;
      }
    }
    url = items[index];
    redirects = 0;
  }
}

bool DownloadDriver::PauseBetweenRounds() {
  // The abort flag wakes the receive queue's event.
  uint64_t start = platform::NowMs();
  for (uint64_t spent = 0; spent < kRoundPauseMs && !Aborted(); spent = platform::NowMs() - start) {
    http_.socket().receive_queue().WaitForData(static_cast<uint32_t>(kRoundPauseMs - spent));
  }
  return !Aborted();
}

// Gives the attempt up: the answer (if any) is left unread, so the
// connection is reset rather than drained.
DownloadDriver::Outcome DownloadDriver::Fail(Outcome outcome) {
  file_.Close();
  http_.socket().Reconnect(CloseMode::kAbortive);
  return outcome;
}

DownloadDriver::Outcome DownloadDriver::Refuse(const char* why) {
  platform::DebugOutput(std::string("answer refused: ") + why + "\r\n");
  return Fail(Outcome::kNext);
}

DownloadDriver::Outcome DownloadDriver::Attempt(const std::string& url, int redirects,
                                                std::string* redirect) {
  file_.Close();
  file_opened_ = false;
  UrlParts parts;
  if (!SplitUrl(url, &parts)) {
    // An item that doesn't split never leads to a connection.
    http_.PostStatus(core::GetText("TryConnect"));
    http_.PostStatus(core::GetText("ConnectFail"));
    return Fail(Outcome::kNext);
  }
  // Only a file that exists is opened here: a download that never gets a
  // body (a failed host, a refusal, no room on the disk) leaves no file.
  file_ = platform::OpenFile(job_.local_path, platform::Access::kReadWrite,
                             platform::Disposition::kOpenExisting);
  file_opened_ = file_.valid();
  url_ = url;
  offset_ = file_opened_ ? std::clamp<int64_t>(file_.Size(), 0, kLargestSize) : 0;
  if (http_.BuildRequest(parts.object, parts.host, offset_, parts.port, parts.secure) == 0) {
    return Fail(Outcome::kNext);
  }
  platform::DebugOutput(http_.LoggableRequest());
  if (Aborted()) return Fail(Outcome::kAbort);
  Outcome asked = ConnectAndAsk(parts, url);
  if (asked != Outcome::kComplete) return asked;
  platform::DebugOutput(http_.header());
  ResponseHeader response = http_.Response();
  RedirectStep step = DecideRedirect(url, response.status, response.location, redirects,
                                     http_.settings().max_redirects);
  switch (step.action) {
    case RedirectAction::kNone:
      return Receive(response);
    case RedirectAction::kFollow:
      *redirect = std::move(step.next_url);
      return Fail(Outcome::kRedirect);
    case RedirectAction::kRefuse:
      return Refuse(step.why);
    case RedirectAction::kGiveUp:
      break;
  }
  return Fail(Outcome::kNext);
}

// Connects, sends the request and waits for the header. kComplete here
// means "a header is there".
DownloadDriver::Outcome DownloadDriver::ConnectAndAsk(const UrlParts& parts,
                                                      const std::string& url) {
  ClientSocket& socket = http_.socket();
  http_.PostStatus(core::GetText("TryConnect"));
  bool started = http_.ConnectHost(parts.host, parts.port, parts.secure);
  while (!socket.connected()) {
    if (!started || (!socket.IsConnecting() && !socket.connected())) {
      http_.PostConnectFailure(parts.host);
      return Fail(Outcome::kNext);
    }
    // The end of the attempt and the abort flag wake it; the bound only
    // guards against a wake that never comes.
    socket.receive_queue().WaitForData(kConnectWaitMs);
    if (Aborted()) return Fail(Outcome::kAbort);
  }
  socket.Send(http_.request().data(), http_.request().size());
  http_.PostStatus(core::GetText("WaitForDownload") + " " + url);
  if (!http_.WaitHeader()) return Fail(Aborted() ? Outcome::kAbort : Outcome::kNext);
  return Outcome::kComplete;
}

// Only an answer whose status and framing say exactly which bytes of the
// file its body holds is written: a full answer (200, 203) from byte 0, a
// partial one (206) from where it says it starts. A 416 to a range means
// that nothing is left to fetch. Everything else (204, 304, a 3xx without
// a target, errors, interim answers, bodies in a transfer coding) fails the
// attempt, whatever length it announces.
DownloadDriver::Outcome DownloadDriver::Receive(const ResponseHeader& response) {
  // Said whatever the answer's framing: the file isn't there for us.
  if (DefiniteRefusal(response.status)) {
    http_.PostStatus(core::SafeFormat(TextOr(kNotOnServerKey, kNotOnServerText),
                                      {url_, static_cast<unsigned>(response.status)}));
    return Fail(Outcome::kNext);
  }
  if (!response.sound) return Refuse("unusable Content-Length or Content-Range");
  if (response.transfer_coded) return Refuse("body in a transfer coding");
  switch (response.status) {
    case 200:
    case 203:
      return FullAnswer(response);
    case 206:
      return PartialAnswer(response);
    case 416:
      return RangeNotSatisfiable(response);
    default:
      return Fail(Outcome::kNext);
  }
}

DownloadDriver::Outcome DownloadDriver::FullAnswer(const ResponseHeader& response) {
  total_ = response.content_length;
  if (total_ < 0) return Refuse("no length");
  // The file on disk already has the announced size: nothing to fetch.
  if (total_ == offset_ && file_opened_) return Complete(CloseMode::kAbortive);
  // The body starts at byte 0 of the file, whatever range was asked for.
  offset_ = 0;
  return ReceiveBody();
}

DownloadDriver::Outcome DownloadDriver::PartialAnswer(const ResponseHeader& response) {
  if (!response.has_range || response.range_first < 0 || response.range_total < 0) {
    return Refuse("206 without a usable Content-Range");
  }
  int64_t length = response.range_last - response.range_first + 1;
  if (response.content_length >= 0 && response.content_length != length) {
    return Refuse("206 whose length disagrees with its range");
  }
  if (response.range_last != response.range_total - 1) return Refuse("206 short of the end");
  if (response.range_first != offset_ && response.range_first != 0) {
    return Refuse("206 that starts elsewhere than asked");
  }
  if (response.range_first == offset_ && written_for_total_ >= 0 &&
      written_for_total_ != response.range_total) {
    // The bytes on disk came from a file of another size (another version
    // on another mirror): they can't be continued. The next attempt starts
    // over.
    if (file_.valid()) file_.Truncate(0);
    return Refuse("206 for a file of another size");
  }
  total_ = response.range_total;
  offset_ = response.range_first;
  return ReceiveBody();
}

DownloadDriver::Outcome DownloadDriver::RangeNotSatisfiable(const ResponseHeader& response) {
  // Only a range that was asked for can be unsatisfiable; and a server that
  // names a size above the local file's contradicts itself.
  if (offset_ <= 0 || !file_opened_) return Refuse("416 to a request without a range");
  if (response.has_range && response.range_total > offset_) {
    return Refuse("416 for a file longer than the local one");
  }
  total_ = offset_;
  return Complete(CloseMode::kAbortive);
}

DownloadDriver::Outcome DownloadDriver::ReceiveBody() {
  uint64_t limit = http_.size_limit();
  if (limit != 0 && static_cast<uint64_t>(total_) > limit) {
    http_.PostStatus(
        core::SafeFormat(TextOr(kTooLargeKey, kTooLargeText), {url_, std::to_string(limit)}));
    return Fail(Outcome::kNext);
  }
  if (!PrepareFile()) return Fail(Outcome::kNext);
  // A body is news, whichever round brings it.
  http_.set_quiet(false);
  http_.PostStatus(core::SafeFormat(core::GetText("Downloading"), {job_.local_path}));
  Post(ui::UM_PROGRESS_RANGE, Scaled(total_), 0);
  written_for_total_ = total_;
  ClientSocket& socket = http_.socket();
  if (!CatchUpDigest()) return Fail(Outcome::kAbort);
  if (offset_ < total_) {
    if (file_.Seek(static_cast<uint64_t>(offset_)) != offset_) return Fail(Outcome::kNext);
    socket.set_expected(total_ - offset_);
    socket.Wake();
  }
  const DownloadSettings& settings = http_.settings();
  last_piece_ms_ = last_report_ms_ = platform::NowMs();
  posted_rate_ = posted_offset_ = -1;
  rate_samples_.clear();
  rate_samples_.push_back({last_report_ms_, offset_});
  while (offset_ < total_) {
    // Looked at before every piece, so a full queue (a disk slower than the
    // network) never hides the abort.
    if (Aborted()) return Fail(Outcome::kAbort);
    if (platform::NowMs() - last_report_ms_ > settings.progress_interval_ms) Report();
    Piece piece;
    if (socket.connected() && socket.receive_queue().Pop(&piece)) {
      if (settings.before_write) {
        settings.before_write(piece.length);
        // The seam may refuse the piece (a size cap) by setting the abort.
        if (Aborted()) return Fail(Outcome::kAbort);
      }
      if (!WritePiece(piece.data.get(), piece.length)) return Fail(Outcome::kNext);
      // Only a piece written whole joins the digest: after a failed write
      // the file's length and the digest part ways, and the next body
      // catches up from the file.
      if (job_.digest != nullptr && hashed_ == offset_) {
        job_.digest->Add(piece.data.get(), piece.length);
        hashed_ += static_cast<int64_t>(piece.length);
      }
      offset_ += static_cast<int64_t>(piece.length);
      last_piece_ms_ = platform::NowMs();
      continue;
    }
    uint64_t silent = platform::NowMs() - last_piece_ms_;
    if (!socket.connected() || silent > settings.stall_timeout_ms) {
      http_.PostStatus(core::GetText("AbnormalDisconnect"));
      return Fail(Outcome::kNext);
    }
    // Asleep until data, the end of the connection or the abort flag wake
    // it, or the stall time-out runs out; bytes written since the last
    // report are shown when the next report is due, and while the rate
    // still has to fall to 0 on the window, it wakes once a second for it.
    uint64_t wait = settings.stall_timeout_ms - silent + 1;
    if (offset_ != posted_offset_) {
      uint64_t since = platform::NowMs() - last_report_ms_;
      wait = std::min<uint64_t>(wait, since < settings.progress_interval_ms
                                          ? settings.progress_interval_ms - since + 1
                                          : 1);
    } else if (posted_rate_ != 0) {
      wait = std::min<uint64_t>(wait, kRateRefreshMs);
    }
    socket.receive_queue().WaitForData(static_cast<uint32_t>(wait));
  }
  return Complete(CloseMode::kGraceful);
}

// The success exit. `close` is graceful only when the answer was read to
// its end.
DownloadDriver::Outcome DownloadDriver::Complete(CloseMode close) {
  // The last report: nothing is left to come.
  Post(ui::UM_DOWNLOAD_RATE, std::max<int64_t>(posted_rate_, 0), 0);
  Post(ui::UM_PROGRESS_POS, Scaled(total_), 0);
  digest_complete_ = job_.digest != nullptr && hashed_ == total_;
  bool closed = file_.valid() ? file_.Close() : true;
  http_.socket().Reconnect(close);
  if (!closed) return Outcome::kNext;
  platform::DebugOutput("download ok\r\n");
  return Outcome::kComplete;
}

// Makes sure that the rest of the file fits on the disk ("NotEnoughSpace"
// box) before anything is created or written, then creates the file when
// it doesn't exist yet ("WriteFail" box while it can't be opened), and cuts
// it at the resume point. False when the file can't be cut.
bool DownloadDriver::PrepareFile() {
  const auto& probe = http_.settings().free_space;
  std::string folder = FolderOf(job_.local_path);
  // Both sizes are bounded by kLargestSize, so this can't wrap.
  uint64_t needed = static_cast<uint64_t>(std::max<int64_t>(0, total_ - offset_)) + kSpareDiskBytes;
  // A folder that isn't there can't be measured; the "WriteFail" box below
  // tells about it.
  while (file_.valid() || platform::IsDirectory(folder)) {
    uint64_t free = probe ? probe(folder) : platform::FreeDiskSpace(folder);
    if (free >= needed) break;
    std::string text = core::SafeFormat(
        "%s %I64dbytes, %s", {core::GetText("NotEnoughSpace"), static_cast<long long>(needed),
                              core::GetText("PleaseFreeSpace")});
    AskRetryOrExit(http_.window(), text, core::GetText("Warning"));
  }
  if (!file_.valid()) {
    file_ = platform::OpenFile(job_.local_path, platform::Access::kReadWrite,
                               platform::Disposition::kOpenAlways);
    while (!file_.valid()) {
      std::string text = core::SafeFormat("%s:%s", {core::GetText("WriteFail"), job_.local_path});
      AskRetryOrExit(http_.window(), text, core::GetText("Error"));
      file_ = platform::OpenFile(job_.local_path, platform::Access::kReadWrite,
                                 platform::Disposition::kOpenAlways);
    }
  }
  // Bytes past the resume point belong to no answer of this attempt (a
  // full answer, even an empty one, starts the file over).
  int64_t size = file_.Size();
  if (size > offset_) return file_.Truncate(static_cast<uint64_t>(offset_));
  return true;
}

// Brings the digest in step with the file before a body is written at
// offset_: it goes on as it is when it holds exactly the bytes before
// offset_ (a resume after a stall, on this mirror or another); otherwise it
// starts over and reads the file's first offset_ bytes once (a resume of an
// earlier run's file, a restart from 0, a file cut back). A read that fails
// leaves the digest out of step, so the caller checks the file itself
// afterwards. False only when the abort flag was seen meanwhile.
bool DownloadDriver::CatchUpDigest() {
  if (job_.digest == nullptr || hashed_ == offset_) return true;
  job_.digest->Restart();
  hashed_ = 0;
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(offset_, kDigestReadBytes)));
  while (hashed_ < offset_) {
    if (Aborted()) return false;
    size_t want = static_cast<size_t>(std::min<int64_t>(offset_ - hashed_, kDigestReadBytes));
    if (file_.ReadAt(static_cast<uint64_t>(hashed_), chunk.data(), want) !=
        static_cast<int64_t>(want)) {
      hashed_ = -1;
      return true;
    }
    job_.digest->Add(chunk.data(), want);
    hashed_ += static_cast<int64_t>(want);
  }
  return true;
}

// Posts the rate and the progress when either changed since the last
// report: a stalled download posts nothing, so the window sleeps too. The
// rate is the average over the last few seconds (from the body's start
// while it is younger), so it is steady and shows from the first report.
void DownloadDriver::Report() {
  uint64_t now = platform::NowMs();
  last_report_ms_ = now;
  rate_samples_.push_back({now, offset_});
  // Keep one sample at or before the window's start as the base.
  while (rate_samples_.size() > 2 && now - rate_samples_[1].ms >= kRateWindowMs) {
    rate_samples_.pop_front();
  }
  const RateSample& base = rate_samples_.front();
  int64_t rate = 0;
  if (now > base.ms && offset_ > base.offset) {
    rate = (offset_ - base.offset) * 1000 / static_cast<int64_t>(now - base.ms);
  }
  if (rate == posted_rate_ && offset_ == posted_offset_) return;
  posted_rate_ = rate;
  posted_offset_ = offset_;
  Post(ui::UM_DOWNLOAD_RATE, rate, (total_ - offset_) / 1024);
  Post(ui::UM_PROGRESS_POS, Scaled(offset_), 0);
}

// Writes a piece at the current position. A disk that is full shows the
// "NotEnoughSpace" box and the rest is written again after Retry; any other
// failure fails the attempt.
bool DownloadDriver::WritePiece(const uint8_t* data, size_t length) {
  while (length > 0) {
    int64_t written = file_.Write(data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    int error = platform::LastError();
    if (written < 0 && !platform::IsDiskFull(error)) return false;
    std::string text = core::SafeFormat(
        "%s %I64dbytes, %s", {core::GetText("NotEnoughSpace"), static_cast<long long>(length),
                              core::GetText("PleaseFreeSpace")});
    AskRetryOrExit(http_.window(), text, core::GetText("Warning"));
  }
  return true;
}

}  // namespace net
