// The socket engine: connect, send and receive threads around one
// non-blocking TCP socket, with the line, body and idle receive modes.
#include "net/client_socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "core/report_error.h"
#include "net/http_header.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/tls.h"

namespace net {

ClientSocket::ClientSocket(uint32_t connect_timeout_ms, size_t receive_limit_bytes)
    : connect_timeout_ms_(connect_timeout_ms),
      receive_limit_bytes_(receive_limit_bytes),
      receive_buffer_(core::AllocBlock(kReceiveBufferBytes)) {
  Reset();
}

ClientSocket::~ClientSocket() { Close(); }

void ClientSocket::Reset() {
  line_length_ = 0;
  expected_.store(-1);
  host_.clear();
  port_ = 0;
  keep_delay_ = true;
  stop_connect_.store(false);
  stop_send_.store(false);
  stop_receive_.store(false);
  connected_.store(false);
  connecting_.store(false);
  established_.store(false);
  tls_error_.clear();
  tls_unusable_trust_file_.clear();
}

bool ClientSocket::Init(bool keep_delay) {
  if (initialised_ || socket_.valid()) Close();
  stop_waker_.Clear();
  Reset();
  keep_delay_ = keep_delay;
  if (!receive_buffer_) receive_buffer_ = core::AllocBlock(kReceiveBufferBytes);
  if (!receive_buffer_) return false;
  send_queue_.Clear();
  receive_queue_.Clear();
  if (!OpenSocket(platform::AddressFamily::kIpv4)) return false;
  bucket_ = TokenBucket();
  uint64_t now = platform::NowMs();
  receive_sample_ms_.store(now);
  send_sample_ms_.store(now);
  for (auto* counter : {&sent_last_second_, &received_last_second_, &sent_this_second_,
                        &received_this_second_, &messages_sent_, &messages_received_}) {
    counter->store(0);
  }
  initialised_ = true;
  return true;
}

bool ClientSocket::OpenSocket(platform::AddressFamily family) {
  platform::Socket::CreateStep failed_step = platform::Socket::CreateStep::kCreate;
  socket_ = platform::Socket::CreateTcp(family, &failed_step);
  if (!socket_.valid()) {
    int code = platform::LastError();
    const char* text = "could not create socket\r\n";
    if (failed_step == platform::Socket::CreateStep::kStartup) text = "WSAStartup failed\r\n";
    if (failed_step == platform::Socket::CreateStep::kNonBlocking) {
      text = "set nonblocking mode failed in init client\r\n";
    }
    core::ReportSystemError(code, text);
    return false;
  }
  if (!keep_delay_) socket_.SetNoDelay(true);
  socket_.SetReuseAddress(true);
  socket_.SetResetOnClose();
  if (!socket_.SetKeepAlive(true)) {
    core::ReportSystemError(platform::LastError(), "Winsock error Socket SetOpt failed");
    return false;
  }
  return true;
}

bool ClientSocket::Reconnect(CloseMode mode) {
  bool keep = keep_delay_;
  Close(mode);
  return Init(keep);
}

bool ClientSocket::Connect(const std::string& address, uint16_t port) {
  return Connect(std::vector<std::string>{address}, port);
}

bool ClientSocket::Connect(std::vector<std::string> addresses, uint16_t port) {
  if (!Reconnect()) return false;
  addresses_ = std::move(addresses);
  host_ = addresses_.empty() ? std::string() : addresses_.front().substr(0, 255);
  port_ = port;
  connecting_.store(true);
  connect_thread_ = std::thread(&ClientSocket::ConnectThread, this);
  return true;
}

void ClientSocket::JoinWorkers() {
  // The connect thread starts the other two, so it is joined first.
  if (connect_thread_.joinable()) connect_thread_.join();
  if (send_thread_.joinable()) send_thread_.join();
  if (receive_thread_.joinable()) receive_thread_.join();
}

void ClientSocket::Close(CloseMode mode) {
  stop_connect_.store(true);
  stop_send_.store(true);
  stop_receive_.store(true);
  stop_waker_.Signal();
  Wake();
  send_queue_.Wake();
  JoinWorkers();
  if (socket_.valid()) {
    // The socket lingers with time 0, so closing it resets the connection
    // unless the peer has ended its side first: the drain waits for that.
    if (mode == CloseMode::kGraceful && established_.load()) {
      if (tls_) tls_->Shutdown();
      socket_.ShutdownSend();
      Drain();
    }
    socket_.Close();
  }
  tls_.reset();
  connected_.store(false);
  connecting_.store(false);
  send_queue_.Clear();
  receive_queue_.Clear();
  initialised_ = false;
}

// Reads and drops what the peer still sends until it ends its side, an
// error, or kDrainMs.
void ClientSocket::Drain() {
  uint8_t scrap[4096];
  uint64_t start = platform::NowMs();
  for (;;) {
    uint64_t spent = platform::NowMs() - start;
    if (spent >= static_cast<uint64_t>(kDrainMs)) return;
    platform::WaitResult w = socket_.WaitReadable(kDrainMs - static_cast<int>(spent));
    if (w != platform::WaitResult::kReady) return;
    platform::IoResult r = socket_.Receive(scrap, sizeof(scrap));
    if (r.status == platform::IoResult::kClosed || r.status == platform::IoResult::kError) return;
  }
}

bool ClientSocket::Send(const void* data, size_t length) {
  messages_sent_.fetch_add(1);
  return send_queue_.Push(data, length);
}

void ClientSocket::RequestLine() {
  expected_.store(-1);
  Wake();
}

void ClientSocket::set_line_limit(size_t bytes) {
  line_limit_.store(std::clamp<size_t>(bytes, 1, kReceiveBufferBytes));
}

void ClientSocket::Wake() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_signalled_ = true;
  }
  wake_cv_.notify_all();
}

bool ClientSocket::WaitWake(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(wake_mutex_);
  bool set = true;
  if (timeout_ms == BufferQueue::kForever) {
    wake_cv_.wait(lock, [this] { return wake_signalled_; });
  } else {
    set = wake_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [this] { return wake_signalled_; });
  }
  wake_signalled_ = false;
  return set;
}

void ClientSocket::ConnectThread() {
  // Each address in turn within the one time-out; an address that is
  // refused or unreachable fails at once and the next one is tried. Each
  // gets its share of the time left, so one that never answers can't use
  // up the time of those after it, but never less than kMinAddressShareMs
  // (or what is left), so that on a slow link the first addresses get a
  // fair chance instead of all timing out.
  bool ok = false;
  uint64_t start = platform::NowMs();
  for (size_t i = 0; i < addresses_.size() && !ok && !stop_connect_.load(); ++i) {
    uint64_t spent = platform::NowMs() - start;
    if (spent >= connect_timeout_ms_) break;
    uint64_t left = connect_timeout_ms_ - spent;
    uint64_t share =
        std::min(left, std::max<uint64_t>(left / (addresses_.size() - i), kMinAddressShareMs));
    ok = TryAddress(addresses_[i], i == 0, share);
  }
  if (ok && !stop_connect_.load() && !tunnel_request_.empty()) ok = OpenTunnel();
  if (ok && !stop_connect_.load() && !tls_name_.empty()) ok = StartTls();
  if (ok && !stop_connect_.load()) {
    messages_sent_.store(0);
    messages_received_.store(0);
    established_.store(true);
    connected_.store(true);
    send_thread_ = std::thread(&ClientSocket::SendThread, this);
    receive_thread_ = std::thread(&ClientSocket::ReceiveThread, this);
  } else {
    connected_.store(false);
  }
  connecting_.store(false);
  // The consumer sleeps on the receive queue until the attempt has ended.
  receive_queue_.Wake();
}

// One connection attempt to a numeric address for at most `budget_ms`. The
// socket that Init made serves the first IPv4 attempt; any other gets a
// fresh socket of the address's family (a failed attempt leaves a socket
// that can't be used again).
bool ClientSocket::TryAddress(const std::string& address, bool first, uint64_t budget_ms) {
  platform::AddressFamily family;
  if (!platform::IsNumericAddress(address, &family)) {
    core::ReportError("[c] invalid IP:[%s]\r\n", {address});
    return false;
  }
  if ((!first || family != platform::AddressFamily::kIpv4) && !OpenSocket(family)) return false;
  host_ = address.substr(0, 255);
  platform::IoResult::Status status = socket_.StartConnect(address, port_);
  bool ok = status == platform::IoResult::kOk;
  if (status == platform::IoResult::kWouldBlock) {
    uint64_t start = platform::NowMs();
    while (!stop_connect_.load() && platform::NowMs() - start < budget_ms) {
      int left = static_cast<int>(budget_ms - (platform::NowMs() - start));
      platform::WaitResult w = stop_waker_.WaitWritable(socket_, left);
      if (w == platform::WaitResult::kTimeout) continue;
      // Writable, or an error: the pending error tells whether it connected
      // (a refused connection fails at once instead of timing out).
      ok = w == platform::WaitResult::kReady && socket_.ConnectError() == 0;
      break;
    }
  }
  return ok;
}

void ClientSocket::RollRate(uint64_t now, std::atomic<uint64_t>& sample,
                            std::atomic<uint32_t>& this_second,
                            std::atomic<uint32_t>& last_second) {
  if (now - sample.load() >= 1000) {
    sample.store(now);
    last_second.store(this_second.exchange(0));
  }
}

void ClientSocket::SendThread() {
  while (true) {
    RollRate(platform::NowMs(), send_sample_ms_, sent_this_second_, sent_last_second_);
    Piece piece;
    if (!send_queue_.Pop(&piece)) {
      // Close wakes the queue after setting the stop flag.
      send_queue_.WaitForData(BufferQueue::kForever);
      if (stop_send_.load()) break;
      continue;
    }
    const uint8_t* p = piece.data.get();
    size_t left = piece.length;
    while (left > 0 && !stop_send_.load()) {
      platform::IoResult r = WriteSome(p, left);
      if (r.status == platform::IoResult::kOk) {
        p += r.bytes;
        left -= r.bytes;
        sent_this_second_.fetch_add(static_cast<uint32_t>(r.bytes));
      } else if (r.status == platform::IoResult::kWouldBlock) {
        stop_waker_.WaitWritable(socket_, -1);
      } else {
        socket_.ShutdownSend();
        connected_.store(false);
        receive_queue_.Wake();
        return;
      }
    }
  }
  connected_.store(false);
}

// The receive thread rolls the second over only when bytes arrive, so in a
// silence the figures it left are read by their age.
uint32_t ClientSocket::received_last_second() const {
  uint64_t age = platform::NowMs() - receive_sample_ms_.load();
  if (age >= 2000) return 0;
  if (age >= 1000) return received_this_second_.load();
  return received_last_second_.load();
}

void ClientSocket::CountReceived(size_t bytes) {
  received_this_second_.fetch_add(static_cast<uint32_t>(bytes));
}

void ClientSocket::ReceiveThread() {
  while (!stop_receive_.load()) {
    RollRate(platform::NowMs(), receive_sample_ms_, received_this_second_, received_last_second_);
    int64_t expected = expected_.load();
    bool go_on = true;
    if (expected < 0) {
      go_on = ReceiveLine();
    } else if (expected == 0) {
      // RequestLine, a body count and Close all wake it.
      WaitWake(BufferQueue::kForever);
    } else {
      go_on = ReceiveBody(expected);
    }
    if (!go_on) break;
  }
  connected_.store(false);
  // A consumer waiting for data learns at once that none will come.
  receive_queue_.Wake();
}

// Collects one line, one byte per call, into the receive buffer and pushes
// it with its line feed; a line that reaches the line limit is delivered as
// it stands. The mode turns idle before the push, so the consumer who pops
// the line and asks for the next one never races the thread. False when the
// connection ended.
bool ClientSocket::ReceiveLine() {
  uint8_t* buffer = receive_buffer_.get();
  while (!stop_receive_.load()) {
    platform::WaitResult w = WaitReadable(-1);
    if (w == platform::WaitResult::kError) return false;
    if (w == platform::WaitResult::kTimeout) continue;
    platform::IoResult r = ReadSome(buffer + line_length_, 1);
    if (r.status == platform::IoResult::kWouldBlock) continue;
    if (r.status == platform::IoResult::kClosed) return false;
    if (r.status != platform::IoResult::kOk) {
      socket_.ShutdownSend();
      return false;
    }
    CountReceived(1);
    bool end = buffer[line_length_] == '\n';
    ++line_length_;
    if (!end && line_length_ < line_limit_.load()) continue;
    int64_t one_line = -1;
    expected_.compare_exchange_strong(one_line, 0);
    receive_queue_.Push(buffer, line_length_);
    messages_received_.fetch_add(1);
    line_length_ = 0;
    return true;
  }
  return true;
}

// Reads body bytes straight into a pool block (up to kPieceBytes, and never
// past `expected`), filling it as far as the socket has data, and hands the
// block to the consumer without a copy. Stops reading while the queue is
// full. False when the connection ended.
bool ClientSocket::ReceiveBody(int64_t expected) {
  if (receive_queue_.bytes() >= receive_limit_bytes_) {
    receive_queue_.WaitForRoom(receive_limit_bytes_, kPollMs);
    return true;
  }
  size_t want = static_cast<size_t>(std::min<int64_t>(expected, kPieceBytes));
  if (!Pace(&want)) return true;
  platform::WaitResult w = WaitReadable(-1);
  if (w == platform::WaitResult::kError) return false;
  if (w == platform::WaitResult::kTimeout) return true;
  core::PoolBlock block = core::AllocBlock(want);
  if (!block) return false;
  size_t got = 0;
  bool alive = true;
  while (got < want) {
    platform::IoResult r = ReadSome(block.get() + got, want - got);
    if (r.status == platform::IoResult::kOk) {
      got += r.bytes;
      continue;
    }
    if (r.status == platform::IoResult::kError) socket_.ShutdownSend();
    alive = r.status == platform::IoResult::kWouldBlock;
    break;
  }
  if (got > 0) {
    if (rate_limit_.load() > 0) bucket_.Spend(got);
    CountReceived(got);
    RollRate(platform::NowMs(), receive_sample_ms_, received_this_second_, received_last_second_);
    int64_t left = expected_.fetch_sub(static_cast<int64_t>(got)) - static_cast<int64_t>(got);
    messages_received_.fetch_add(1);
    receive_queue_.PushBlock(std::move(block), got);
    if (left <= 0 && alive) WaitWake(BufferQueue::kForever);
  }
  return alive;
}

platform::IoResult ClientSocket::ReadSome(void* buffer, size_t size) {
  return tls_ ? tls_->Receive(buffer, size) : socket_.Receive(buffer, size);
}

platform::IoResult ClientSocket::WriteSome(const void* data, size_t size) {
  return tls_ ? tls_->Send(data, size) : socket_.Send(data, size);
}

// Bytes that the TLS session already holds don't make the socket readable,
// so they must not be waited for.
platform::WaitResult ClientSocket::WaitReadable(int timeout_ms) {
  if (tls_ && tls_->HasPending()) return platform::WaitResult::kReady;
  return stop_waker_.WaitReadable(socket_, timeout_ms);
}

bool ClientSocket::OpenTunnel() {
  constexpr size_t kAnswerLimitBytes = 16384;
  uint64_t start = platform::NowMs();
  auto left = [&]() -> int {
    uint64_t spent = platform::NowMs() - start;
    return spent >= tunnel_timeout_ms_ ? 0 : static_cast<int>(tunnel_timeout_ms_ - spent);
  };
  size_t sent = 0;
  while (sent < tunnel_request_.size()) {
    if (stop_connect_.load() || left() == 0) return false;
    platform::IoResult r =
        socket_.Send(tunnel_request_.data() + sent, tunnel_request_.size() - sent);
    if (r.status == platform::IoResult::kOk) {
      sent += r.bytes;
    } else if (r.status == platform::IoResult::kWouldBlock) {
      stop_waker_.WaitWritable(socket_, left());
    } else {
      return false;
    }
  }
  // The answer's header ends at its first empty line, whichever of CR LF
  // or LF ends each line (a bare LF line followed by a CR LF one included).
  std::string header;
  size_t line_start = 0;
  while (header.size() < kAnswerLimitBytes) {
    if (stop_connect_.load() || left() == 0) return false;
    char c = 0;
    platform::IoResult r = socket_.Receive(&c, 1);
    if (r.status == platform::IoResult::kWouldBlock) {
      stop_waker_.WaitReadable(socket_, left());
      continue;
    }
    if (r.status != platform::IoResult::kOk) return false;
    header.push_back(c);
    if (c != '\n') continue;
    size_t line_length = header.size() - 1 - line_start;
    line_start = header.size();
    if (line_length == 0 || (line_length == 1 && header[header.size() - 2] == '\r')) {
      int status = ParseStatusCode(header);
      return status >= 200 && status <= 299;
    }
  }
  return false;
}

bool ClientSocket::StartTls() {
  auto tls = std::make_unique<platform::TlsClient>();
  if (!tls->Start(socket_, tls_name_)) {
    tls_error_ = tls->error();
    tls_unusable_trust_file_ = tls->unusable_trust_file();
    return false;
  }
  uint64_t start = platform::NowMs();
  while (!stop_connect_.load()) {
    platform::IoResult::Status status = tls->Handshake();
    if (status == platform::IoResult::kOk) {
      tls_ = std::move(tls);
      return true;
    }
    if (status != platform::IoResult::kWouldBlock) {
      tls_error_ = tls->error();
      return false;
    }
    if (platform::NowMs() - start >= connect_timeout_ms_) break;
    if (tls->wants_write()) {
      socket_.WaitWritable(kPollMs);
    } else {
      socket_.WaitReadable(kPollMs);
    }
  }
  tls_error_ = stop_connect_.load() ? "" : "TLS handshake timed out";
  return false;
}

// Under a speed limit, trims `want` to what the bucket allows now. When it
// allows nothing yet, waits (on the wake condition, so Close ends the wait
// at once; at most kPollMs, so the stop flag is seen) and returns false:
// a paced wait, not a stall, since the next piece follows within a burst's
// time.
bool ClientSocket::Pace(size_t* want) {
  uint64_t rate = rate_limit_.load();
  if (rate == 0) return true;
  TokenBucket::Clock::duration wait;
  size_t allowed = bucket_.Allow(*want, rate, TokenBucket::Clock::now(), &wait);
  if (allowed > 0) {
    *want = allowed;
    return true;
  }
  wait = std::min<TokenBucket::Clock::duration>(wait, std::chrono::milliseconds(kPollMs));
  std::unique_lock<std::mutex> lock(wake_mutex_);
  wake_cv_.wait_for(lock, wait, [this] { return stop_receive_.load(); });
  return false;
}

}  // namespace net
