// The cross-process window channel: each top-level window of ours opens an
// endpoint named by its window class and title; another process finds it by
// the same two names and posts it a message number with two parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The class of every dialog window (the launcher's and the downloader's).
inline constexpr char kDialogWindowClass[] = "#32770";

// Asks a window to show itself in its normal state (restored, raised,
// activated): what a second launcher posts to the running one. Both
// parameters are 0.
inline constexpr uint32_t kShowNormalMessage = 0x8000 + 1;

// One message as it travels: its number and both parameters.
struct WindowMessage {
  uint32_t message = 0;
  int64_t wparam = 0;
  int64_t lparam = 0;
};

// A found window: where its endpoint lives. Empty when nothing was found.
struct WindowHandle {
  std::string address;
  bool valid() const { return !address.empty(); }
};

// The receiving end of one window. Move-less; closing (or destroying) it
// stops its thread and removes its name, so FindWindowEndpoint no longer sees it.
class WindowEndpoint {
 public:
  // Called on the endpoint's own thread, one message at a time, in the
  // order in which each sender posted them.
  using Handler = std::function<void(const WindowMessage&)>;

  WindowEndpoint();
  ~WindowEndpoint();
  WindowEndpoint(const WindowEndpoint&) = delete;
  WindowEndpoint& operator=(const WindowEndpoint&) = delete;

  // Opens the endpoint of the window `window_class`/`title` (bytes, any
  // encoding) in the per-user runtime folder and starts delivering messages
  // to `handler`. False when the system refused, or when a live window of
  // the same class and title exists already (an endpoint left behind by a
  // dead process is taken over). Not thread-safe against Close.
  bool Open(const std::string& window_class, const std::string& title, Handler handler);
  // Removes the name, hands the messages already queued to the handler,
  // then stops delivery; returns once the last handler call has returned.
  // Must not be called from inside the handler. Idempotent.
  void Close();
  bool is_open() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Finds the live window of `window_class` and `title`; an empty handle when
// none exists. Any thread.
WindowHandle FindWindowEndpoint(const std::string& window_class, const std::string& title);

// Queues a message for `window` and returns without waiting for it to be
// handled. False when the window is gone or its queue stays full for a
// second. Any thread.
bool PostWindowMessage(const WindowHandle& window, uint32_t message, int64_t wparam,
                       int64_t lparam);

}  // namespace platform
