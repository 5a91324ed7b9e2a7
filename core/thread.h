// The thread helper: an object runs one of its member functions on a thread
// of its own (std::thread bound to the member; no executable memory).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace core {

// One worker thread of an owner object. Start() runs a function (usually a
// bound member) on a new thread; Join() waits for it. Used by its owner's
// controlling thread; the worker itself may call Join() (which returns).
class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();  // joins a thread that still runs
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts `body` on a new thread; joins an earlier, finished one first.
  // False when a thread still runs or none can be made.
  bool Start(std::function<void()> body);
  // Waits until the thread has ended; does nothing without one, and nothing
  // when called from the worker itself (it can't wait for its own end).
  void Join();
  // True from Start until the body has returned.
  bool running() const { return running_.load(); }
  bool joinable() const { return thread_.joinable(); }

 private:
  std::thread thread_;  // written and read by the owner's thread only
  // The worker's own id, set by the worker before its body runs, so that a
  // Join from inside the body never reads thread_ while Start assigns it.
  std::atomic<std::thread::id> worker_id_{};
  std::atomic<bool> running_{false};
};

}  // namespace core
