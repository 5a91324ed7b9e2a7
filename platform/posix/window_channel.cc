// The window channel on POSIX: a window's endpoint is a Unix datagram socket
// in the per-user runtime folder, named after its class and title; a named
// mutex beside it marks the live owner so a dead owner's socket is taken over.
#include "platform/window_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/named_mutex.h"

namespace platform {
namespace {

// Wire form of one message: magic, number, both parameters (host order: the
// two ends are on one machine).
constexpr uint32_t kWireMagic = 0x47534D57;  // "WMSG"
constexpr size_t kWireSize = 24;
// File names longer than this are replaced by a hash so that the socket's
// address fits the system's limit together with a short folder prefix.
constexpr size_t kMaxFileName = 80;
constexpr uint64_t kPostPatienceMs = 1000;

// An owned descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string HexHash(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kHex[hash & 15];
  return text;
}

// The key as the file names use it: long keys (the escaped name would pass
// the system's limit for a file name or a socket address) become a hash.
std::string ShortKey(const std::string& key) {
  std::string path = RuntimeObjectPath("window-", key);
  size_t slash = path.rfind('/');
  if (path.size() - slash - 1 <= kMaxFileName) return key;
  return "hash-" + HexHash(key);
}

// The name that both ends derive from class and title. The class's length
// comes first so that no two pairs give the same name.
std::string ObjectKey(const std::string& window_class, const std::string& title) {
  return ShortKey(std::to_string(window_class.size()) + "." + window_class + title);
}

std::string EndpointPath(const std::string& key) { return RuntimeObjectPath("window-", key); }

// A socket address for `path`. A path too long for sun_path is reached
// through an open descriptor of its folder (/proc/self/fd/N/name), which
// `folder` keeps open for as long as the address is used.
bool MakeAddress(const std::string& path, sockaddr_un* address, socklen_t* length, Fd* folder) {
  // No private folder for named objects: an empty path would make the
  // abstract name "\0", which any user could bind.
  if (path.empty()) {
    errno = EACCES;
    return false;
  }
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::string usable = path;
  if (usable.size() >= sizeof address->sun_path) {
    size_t slash = path.rfind('/');
    folder->Reset(::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder->get() < 0) return false;
    usable = "/proc/self/fd/" + std::to_string(folder->get()) + path.substr(slash);
    if (usable.size() >= sizeof address->sun_path) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  std::memcpy(address->sun_path, usable.data(), usable.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + usable.size() + 1);
  return true;
}

// A datagram socket connected to the endpoint at `path`; -1 when none lives.
int ConnectTo(const std::string& path) {
  sockaddr_un address;
  socklen_t length = 0;
  Fd folder;
  if (!MakeAddress(path, &address, &length, &folder)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

void Encode(const WindowMessage& message, uint8_t* wire) {
  std::memcpy(wire, &kWireMagic, 4);
  std::memcpy(wire + 4, &message.message, 4);
  std::memcpy(wire + 8, &message.wparam, 8);
  std::memcpy(wire + 16, &message.lparam, 8);
}

bool Decode(const uint8_t* wire, size_t size, WindowMessage* message) {
  uint32_t magic = 0;
  if (size != kWireSize) return false;
  std::memcpy(&magic, wire, 4);
  if (magic != kWireMagic) return false;
  std::memcpy(&message->message, wire + 4, 4);
  std::memcpy(&message->wparam, wire + 8, 8);
  std::memcpy(&message->lparam, wire + 16, 8);
  return true;
}

}  // namespace

struct WindowEndpoint::State {
  NamedMutex owner;
  Fd socket;
  Fd wake_read;
  Fd wake_write;
  std::string path;
  Handler handler;
  std::thread thread;

  // Receives one queued message and hands it on; false when none was
  // queued.
  bool DeliverOne() {
    uint8_t wire[64];
    ssize_t got = ::recv(socket.get(), wire, sizeof wire, MSG_DONTWAIT);
    if (got < 0) return errno == EINTR;
    WindowMessage message;
    if (Decode(wire, static_cast<size_t>(got), &message)) handler(message);
    return true;
  }

  void Deliver() {
    pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
    for (;;) {
      int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) break;
      if (fds[0].revents & (POLLERR | POLLNVAL)) return;
      DeliverOne();
    }
    // Closing: the name is gone, so nothing new arrives; what senders had
    // queued before still reaches the handler, as a window's queue would.
    while (DeliverOne()) {
    }
  }
};

WindowEndpoint::WindowEndpoint() = default;

WindowEndpoint::~WindowEndpoint() { Close(); }

bool WindowEndpoint::is_open() const { return state_ != nullptr; }

bool WindowEndpoint::Open(const std::string& window_class, const std::string& title,
                          Handler handler) {
  Close();
  auto state = std::make_unique<State>();
  std::string key = ObjectKey(window_class, title);
  bool taken = false;
  if (!state->owner.Create("window " + key, &taken)) return false;
  if (taken) {
    errno = EADDRINUSE;
    return false;
  }
  state->path = EndpointPath(key);
  ::unlink(state->path.c_str());  // left behind by an owner that died
  sockaddr_un address;
  socklen_t length = 0;
  Fd folder;
  if (!MakeAddress(state->path, &address, &length, &folder)) return false;
  state->socket.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (state->socket.get() < 0) return false;
  if (::bind(state->socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return false;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ::unlink(state->path.c_str());
    return false;
  }
  state->wake_read.Reset(wake[0]);
  state->wake_write.Reset(wake[1]);
  state->handler = std::move(handler);
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->Deliver(); });
  state_ = std::move(state);
  return true;
}

void WindowEndpoint::Close() {
  if (!state_) return;
  // The name goes first (the mutex keeps others from binding it meanwhile),
  // so that no sender finds the endpoint while its queue is emptied.
  ::unlink(state_->path.c_str());
  char byte = 1;
  while (::write(state_->wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  if (state_->thread.joinable()) state_->thread.join();
  state_.reset();
}

WindowHandle FindWindowEndpoint(const std::string& window_class, const std::string& title) {
  std::string path = EndpointPath(ObjectKey(window_class, title));
  Fd probe(ConnectTo(path));
  if (probe.get() < 0) return {};
  return WindowHandle{path};
}

bool PostWindowMessage(const WindowHandle& window, uint32_t message, int64_t wparam,
                       int64_t lparam) {
  if (!window.valid()) return false;
  Fd fd(ConnectTo(window.address));
  if (fd.get() < 0) return false;
  uint8_t wire[kWireSize];
  Encode(WindowMessage{message, wparam, lparam}, wire);
  uint64_t start = NowMs();
  for (;;) {
    ssize_t sent = ::send(fd.get(), wire, sizeof wire, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(sizeof wire)) return true;
    if (sent < 0 && errno == EINTR) continue;
    if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    uint64_t waited = NowMs() - start;
    if (waited >= kPostPatienceMs) return false;
    pollfd out = {fd.get(), POLLOUT, 0};
    ::poll(&out, 1, static_cast<int>(kPostPatienceMs - waited));
  }
}

}  // namespace platform
