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
      worker_id_.store(std::this_thread::get_id());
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
  // The worker itself can't wait for its own end; it just returns. It
  // compares with the id it stored itself: thread_ may still be being
  // assigned by Start on the owner's thread.
  if (worker_id_.load() == std::this_thread::get_id()) return;
  if (!thread_.joinable()) return;
  thread_.join();
  // A joined thread's id may be given to a new thread.
  worker_id_.store(std::thread::id());
}

}  // namespace core
