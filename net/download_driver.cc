// The download thread: attempts over the mirror list, resume, redirects,
// the body loop and the notifications to the window.
#include "net/download_driver.h"

#include "core/format.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "net/ask_user.h"
#include "net/client_socket.h"
#include "net/http_socket.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "window/window.h"

namespace net {
namespace {

// Pause after a whole round over the list failed, so that servers that
// refuse at once are not hammered and no CPU is burnt.
constexpr uint32_t kRoundPauseMs = 1000;
constexpr uint32_t kConnectPollMs = 10;
constexpr int64_t kLargestPlainTotal = 2147483647;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

DownloadDriver::DownloadDriver(HttpSocket& http) : http_(http) {}
DownloadDriver::~DownloadDriver() = default;

bool DownloadDriver::Aborted() const { return http_.abort_requested(); }

void DownloadDriver::Post(uint32_t message, int64_t wparam, int64_t lparam) {
  if (http_.window() != nullptr) http_.window()->Post(message, wparam, lparam);
}

int64_t DownloadDriver::Scaled(int64_t value) const {
  return total_ > kLargestPlainTotal ? value / 100 : value;
}

bool DownloadDriver::Run() {
  std::vector<std::string> items = core::SplitList(http_.url_list_, ',');
  UrlParts parts;
  bool usable = false;
  for (const std::string& item : items) usable = usable || SplitUrl(item, &parts);
  if (!usable) return false;
  size_t index = 0;
  std::string url = items[0];
  bool first_of_item = true;
  int redirects = 0;
  while (true) {
    std::string target;
    Outcome outcome = Attempt(url, first_of_item, &target);
    if (outcome == Outcome::kComplete) return true;
    if (outcome == Outcome::kAbort) return false;
    if (outcome == Outcome::kRedirect && ++redirects <= http_.settings_.max_redirects) {
      url = target;
      first_of_item = false;
      continue;
    }
    // A failed attempt, or a redirect chain that is too long: the next item.
    index = (index + 1) % items.size();
    if (index == 0 && !PauseBetweenRounds()) return false;
    url = items[index];
    first_of_item = true;
    redirects = 0;
  }
}

bool DownloadDriver::PauseBetweenRounds() {
  for (uint32_t waited = 0; waited < kRoundPauseMs; waited += 100) {
    if (Aborted()) return false;
    platform::SleepMs(100);
  }
  return !Aborted();
}

DownloadDriver::Outcome DownloadDriver::Fail(Outcome outcome) {
  file_.Close();
  http_.socket().Reconnect();
  return outcome;
}

DownloadDriver::Outcome DownloadDriver::Attempt(const std::string& url, bool first_of_item,
                                                std::string* redirect) {
  file_.Close();
  file_opened_ = false;
  UrlParts parts;
  bool split = SplitUrl(url, &parts);
  if (split && first_of_item) {
    // The local copy keeps the name of the list item, whatever a redirect
    // target calls the file.
    http_.local_path_ = http_.LocalPathFor(parts.object);
  }
  std::string name = http_.local_path_.substr(http_.local_path_.rfind('/') + 1);
  if (!split || name.empty() || name == "." || name == "..") {
    // An item that doesn't split never leads to a connection.
    http_.PostStatus(core::GetText("TryConnect"));
    http_.PostStatus(core::GetText("ConnectFail"));
    return Fail(Outcome::kNext);
  }
  file_ = platform::OpenFile(http_.local_path_, platform::Access::kReadWrite,
                             platform::Disposition::kOpenAlways);
  file_opened_ = file_.valid();
  offset_ = file_opened_ ? file_.Size() : 0;
  if (offset_ < 0) offset_ = 0;
  if (http_.BuildRequest(parts.object, parts.host, offset_) == 0) return Fail(Outcome::kNext);
  platform::DebugOutput(http_.request());
  if (Aborted()) return Fail(Outcome::kAbort);
  Outcome connected = ConnectAndAsk(parts, url);
  if (connected != Outcome::kComplete) return connected;
  platform::DebugOutput(http_.header());
  int status = http_.StatusCode();
  if (status >= 300 && status <= 398 && http_.RedirectTarget(redirect)) {
    *redirect = ResolveRedirect(url, *redirect);
    return Fail(Outcome::kRedirect);
  }
  return Receive(status);
}

// Connects, sends the request and waits for the header. kComplete here
// means "a header is there".
DownloadDriver::Outcome DownloadDriver::ConnectAndAsk(const UrlParts& parts,
                                                      const std::string& url) {
  ClientSocket& socket = http_.socket();
  http_.PostStatus(core::GetText("TryConnect"));
  bool started = http_.ConnectHost(parts.host, parts.port);
  while (!socket.connected()) {
    if (!started || (!socket.IsConnecting() && !socket.connected())) {
      http_.PostStatus(core::GetText("ConnectFail"));
      return Fail(Outcome::kNext);
    }
    platform::SleepMs(kConnectPollMs);
    if (Aborted()) return Fail(Outcome::kAbort);
  }
  socket.Send(http_.request().data(), http_.request().size());
  http_.PostStatus(core::GetText("WaitForDownload") + url);
  if (!http_.WaitHeader()) return Fail(Aborted() ? Outcome::kAbort : Outcome::kNext);
  return Outcome::kComplete;
}

DownloadDriver::Outcome DownloadDriver::Receive(int status) {
  total_ = http_.ContentLength();
  bool error_status = status > 399 && status != 416;
  if (total_ == offset_ && total_ >= 0 && !error_status) return Body();
  if (total_ == -1 || status > 399) {
    if (status == 416) return Body();
    return Fail(Outcome::kNext);
  }
  if (status == 200 && offset_ > 0) {
    // A full answer to a request with a range: its body starts at byte 0.
    offset_ = 0;
  }
  if (!PrepareFile()) return Fail(Outcome::kNext);
  http_.PostStatus(core::SafeFormat(core::GetText("Downloading"), {http_.local_path_}));
  Post(ui::UM_PROGRESS_RANGE, Scaled(total_), 0);
  if (offset_ < total_) {
    if (file_.Seek(static_cast<uint64_t>(offset_)) != offset_) return Fail(Outcome::kNext);
    http_.socket().set_expected(total_ - offset_);
    http_.socket().Wake();
  }
  return Body();
}

// Opens the file when it couldn't be opened before ("WriteFail" box) or
// makes sure that the rest fits on the disk ("NotEnoughSpace" box), and cuts
// the file at the resume point. False when the file can't be cut.
bool DownloadDriver::PrepareFile() {
  if (!file_opened_) {
    while (!file_.valid()) {
      std::string text = core::SafeFormat("%s:%s", {core::GetText("WriteFail"), http_.local_path_});
      AskRetryOrExit(http_.window(), text, core::GetText("Error"));
      file_ = platform::OpenFile(http_.local_path_, platform::Access::kReadWrite,
                                 platform::Disposition::kOpenAlways);
    }
    file_opened_ = true;
  } else {
    const auto& probe = http_.settings_.free_space;
    std::string folder = FolderOf(http_.local_path_);
    int64_t needed = total_ - offset_ + 4096;
    while (true) {
      uint64_t free = probe ? probe(folder) : platform::FreeDiskSpace(folder);
      if (static_cast<int64_t>(free) >= needed || needed <= 0) break;
      std::string text = core::SafeFormat(
          "%s %I64dbytes, %s", {core::GetText("NotEnoughSpace"), static_cast<long long>(needed),
                                core::GetText("PleaseFreeSpace")});
      AskRetryOrExit(http_.window(), text, core::GetText("Warning"));
    }
  }
  // Bytes past the resume point belong to no answer of this attempt.
  int64_t size = file_.Size();
  if (offset_ < total_ && size > offset_) return file_.Truncate(static_cast<uint64_t>(offset_));
  return true;
}

void DownloadDriver::Report() {
  last_report_ms_ = platform::NowMs();
  ClientSocket& socket = http_.socket();
  Post(ui::UM_DOWNLOAD_RATE, socket.received_last_second(), (total_ - offset_) / 1024);
  Post(ui::UM_PROGRESS_POS, Scaled(offset_), 0);
}

DownloadDriver::Outcome DownloadDriver::Body() {
  ClientSocket& socket = http_.socket();
  const DownloadSettings& settings = http_.settings_;
  last_piece_ms_ = last_report_ms_ = platform::NowMs();
  while (offset_ < total_) {
    if (platform::NowMs() - last_report_ms_ > settings.progress_interval_ms) Report();
    Piece piece;
    if (socket.connected() && socket.receive_queue().Pop(&piece)) {
      if (!WritePiece(piece.data.get(), piece.length)) return Fail(Outcome::kNext);
      offset_ += static_cast<int64_t>(piece.length);
      last_piece_ms_ = platform::NowMs();
      continue;
    }
    if (!socket.connected() || platform::NowMs() - last_piece_ms_ > settings.stall_timeout_ms) {
      http_.PostStatus(core::GetText("AbnormalDisconnect"));
      return Fail(Outcome::kNext);
    }
    if (Aborted()) return Fail(Outcome::kAbort);
    socket.receive_queue().WaitForData(ClientSocket::kWakeMs);
  }
  Post(ui::UM_PROGRESS_POS, Scaled(total_), 0);
  bool closed = file_.valid() ? file_.Close() : true;
  http_.socket().Reconnect();
  if (!closed) return Outcome::kNext;
  platform::DebugOutput("download ok\r\n");
  return Outcome::kComplete;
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
