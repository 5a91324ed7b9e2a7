// WorkerThread: one std::thread per owner's worker, joined on destruction.
#include "core/thread.h"

#include <system_error>
#include <utility>

namespace core {

WorkerThread::~WorkerThread() { Join(); }

bool WorkerThread::Start(std::function<void()> body) {
  if (running_.load()) return false;
  Join();
  running_.store(true);
  try {
    thread_ = std::thread([this, body = std::move(body)] {
      body();
      running_.store(false);
    });
  } catch (const std::system_error&) {
    running_.store(false);
    return false;
  }
  return true;
}

void WorkerThread::Join() {
  // The worker itself can't wait for its own end; it just returns.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
}

}  // namespace core
