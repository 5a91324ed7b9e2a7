// The engine object: construction, the stop request, the download step, the
// removal of stale copies, and the null-safe ways of reaching the window.
#include "engine/process.h"

#include <cerrno>

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "engine/network_options.h"
#include "net/http_socket.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/process.h"
#include "window/window.h"

namespace engine {

Process::Process(std::optional<std::string> launcherPath, std::optional<std::string> passThrough,
                 ProcessOptions options)
    : options_(std::move(options)) {
  config_.loaded = LoadConfiguration(launcherPath);
  net::DownloadSettings settings = options_.download;
  settings.output_dir = config_.configDir;
  ApplyNetworkOptions(config_.launcherIniPath, &settings);
  downloader_ = std::make_unique<net::HttpSocket>(settings);
  if (passThrough) config_.passThrough = *passThrough;
}

void Process::AttachWindow(ui::Window* window) {
  window_.store(window);
  downloader_->set_window(window);
}

Process::~Process() {
  if (worker_thread_.joinable()) {
    RequestStop();
    worker_thread_.Join();
  }
}

void Process::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stop_requested_.store(true);
    if (side_download_ != nullptr) side_download_->set_abort(true);
  }
  stop_cv_.notify_all();
  if (downloader_) downloader_->set_abort(true);
}

bool Process::WaitForStop(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(stop_mutex_);
  stop_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                    [this] { return stop_requested_.load(); });
  return stop_requested_.load();
}

Process::SideDownload::SideDownload(Process& process, net::HttpSocket& client) : process_(process) {
  std::lock_guard<std::mutex> lock(process_.stop_mutex_);
  process_.side_download_ = &client;
  if (process_.stop_requested_.load()) client.set_abort(true);
}

Process::SideDownload::~SideDownload() {
  std::lock_guard<std::mutex> lock(process_.stop_mutex_);
  process_.side_download_ = nullptr;
}

bool Process::WorkerRunning() const { return worker_thread_.running() && !run_ended_.load(); }

void Process::JoinWorker() { worker_thread_.Join(); }

DownloadResult Process::DownloadStep(const std::string& urlList, bool cacheAllowed,
                                     uint64_t max_bytes) {
  downloader_->set_size_limit(max_bytes);
  bool started = downloader_->Download(urlList, cacheAllowed);
  if (started) downloader_->Wait();
  downloader_->set_size_limit(0);
  if (stop_requested_.load()) return DownloadResult::kStopped;
  return started && downloader_->result() == 1 ? DownloadResult::kComplete
                                               : DownloadResult::kAbandoned;
}

void Process::RemoveStaleCopy(const std::string& path) {
  for (;;) {
    if (platform::RemoveFile(path)) return;
    int error = platform::LastError();
    if (error != EACCES && error != EPERM) return;
    std::string text = core::SafeFormat(core::GetText("DeleteFileFailed"), {path});
    platform::Answer answer =
        Ask(text, core::GetText("Error"), platform::Buttons::kAbortRetryIgnore);
    if (answer == platform::Answer::kAbort) platform::ExitNow(core::kExitCancelled);
    if (answer == platform::Answer::kIgnore) return;
  }
}

void Process::PostToWindow(uint32_t message, int64_t wparam, int64_t lparam) {
  if (ui::Window* w = window_.load()) w->Post(message, wparam, lparam);
}

void Process::PostTextToWindow(uint32_t message, const std::string& text, int64_t lparam) {
  if (ui::Window* w = window_.load()) w->PostText(message, text, lparam);
}

void Process::SendTextToWindow(uint32_t message, const std::string& text) {
  if (ui::Window* w = window_.load()) w->SendText(message, text, 0);
}

platform::Answer Process::Ask(const std::string& text, const std::string& title,
                              platform::Buttons buttons) {
  if (ui::Window* w = window_.load()) return w->Ask(text, title, buttons);
  return platform::ShowMessageBox(text, title, buttons, core::MainWindow());
}

}  // namespace engine
