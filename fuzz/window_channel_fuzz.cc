// Fuzzes the window channel's receiving end with raw datagrams, as any
// local process of the user may send them to a window's endpoint, and the
// front-ends' filter of what they accept from outside. Checked: a datagram
// reaches the handler exactly when it is one well-formed message, with the
// values it carries, and in order with the messages posted around it.
// The fuzz harness sends the raw bytes with the system's own socket calls,
// as a hostile process would.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/window_channel.h"
#include "window/outside_messages.h"

namespace {

constexpr uint32_t kMarker = 0x7FFF0001;
constexpr uint32_t kMagic = 0x47534D57;  // the wire's first four bytes

struct Channel {
  platform::WindowEndpoint endpoint;
  platform::WindowHandle handle;
  int sender = -1;
  sockaddr_un address{};
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<platform::WindowMessage> messages;
};

Channel& GetChannel() {
  static Channel* channel = [] {
    auto* c = new Channel;
    setenv("XDG_RUNTIME_DIR", fuzz_support::ScratchDir("window-channel-fuzz").c_str(), 1);
    if (!c->endpoint.Open("#32770", "fuzz", [c](const platform::WindowMessage& m) {
          std::lock_guard<std::mutex> lock(c->mutex);
          c->messages.push_back(m);
          c->arrived.notify_all();
        })) {
      std::abort();
    }
    c->handle = platform::FindWindowEndpoint("#32770", "fuzz");
    if (!c->handle.valid() || c->handle.address.size() >= sizeof c->address.sun_path) std::abort();
    c->address.sun_family = AF_UNIX;
    std::memcpy(c->address.sun_path, c->handle.address.data(), c->handle.address.size());
    c->sender = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (c->sender < 0) std::abort();
    return c;
  }();
  return *channel;
}

bool Same(const platform::WindowMessage& a, const platform::WindowMessage& b) {
  return a.message == b.message && a.wparam == b.wparam && a.lparam == b.lparam;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int64_t round = 0;
  Channel& c = GetChannel();
  ++round;
  if (size > 4096) return 0;
  if (!platform::PostWindowMessage(c.handle, kMarker, round, 0)) std::abort();
  if (::sendto(c.sender, data, size, 0, reinterpret_cast<sockaddr*>(&c.address),
               sizeof c.address) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  if (!platform::PostWindowMessage(c.handle, kMarker, round, 1)) std::abort();

  std::vector<platform::WindowMessage> got;
  {
    std::unique_lock<std::mutex> lock(c.mutex);
    auto done = [&] { return !c.messages.empty() && Same(c.messages.back(), {kMarker, round, 1}); };
    if (!c.arrived.wait_for(lock, std::chrono::seconds(10), done)) std::abort();
    got.swap(c.messages);
  }
  // The first marker, what the datagram carried (if anything), the second.
  std::vector<platform::WindowMessage> want = {{kMarker, round, 0}};
  uint32_t magic = 0;
  if (size >= 4) std::memcpy(&magic, data, 4);
  if (size == 24 && magic == kMagic) {
    platform::WindowMessage m;
    std::memcpy(&m.message, data + 4, 4);
    std::memcpy(&m.wparam, data + 8, 8);
    std::memcpy(&m.lparam, data + 16, 8);
    want.push_back(m);
    ui::AcceptedFromOutside(m.message);
  }
  want.push_back({kMarker, round, 1});
  if (got.size() != want.size()) __builtin_trap();
  for (size_t i = 0; i < got.size(); ++i) {
    if (!Same(got[i], want[i])) __builtin_trap();
  }
  return 0;
}
