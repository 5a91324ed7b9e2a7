// demo-downloader: the mini client's downloader stand-in. It holds the
// downloader's mutex, opens its window endpoint, logs every command it gets,
// reports progress to the launcher window, delivers the first data after a
// delay, and ends on command 0 (or once its launcher has gone).
//
// Environment: DEMO_DOWNLOADER_DELAY_MS (default 3000) until the first data;
// DEMO_DOWNLOADER_STOP_DELAY_MS (default 0) between command 0 and the end;
// DEMO_DOWNLOADER_FIRST_DATA, a file whose copy becomes the first data (a
// small placeholder otherwise); DEMO_DOWNLOADER_LIFETIME_MS (default 600000),
// after which it ends when no launcher window was ever seen.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_helpers.h"
#include "core/launcher_table.h"
#include "engine/downloader_names.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/window_channel.h"
#include "window/notifications.h"

namespace {

constexpr uint32_t kTickMs = 100;
constexpr char kLogName[] = "demo-downloader.log";

std::atomic<bool> g_stop{false};
std::atomic<uint64_t> g_stop_at{0};

uint64_t EnvMs(const char* name, uint64_t fallback) {
  std::string value = platform::GetEnv(name);
  if (value.empty()) return fallback;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(value.c_str(), &end, 10);
  return end && *end == '\0' ? parsed : fallback;
}

void AppendLog(const std::string& line) {
  platform::File log =
      platform::OpenFile(kLogName, platform::Access::kWrite, platform::Disposition::kOpenAlways);
  if (!log.valid() || log.Seek(static_cast<uint64_t>(log.Size())) < 0) return;
  log.Write(line.data(), line.size());
}

// The endpoint's handler (its own thread): log, and note a stop command.
void OnMessage(const platform::WindowMessage& message) {
  if (message.message != ui::WM_COMMAND || (message.wparam & 0xFFFF) != ui::CMD_DOWNLOADER) return;
  AppendLog("CMD_DOWNLOADER " + std::to_string(message.lparam) + "\n");
  if (message.lparam == engine::kDownloaderStop && !g_stop.exchange(true)) {
    g_stop_at.store(platform::NowMs());
  }
}

// Writes the first data as a whole, so the launcher never sees half of it.
bool DeliverFirstData() {
  std::string path = platform::ToNativePath(engine::kFirstDataPath);
  if (platform::IsRegularFile(path)) return true;
  std::string contents = "first data of the demo downloader\n";
  std::string source = platform::GetEnv("DEMO_DOWNLOADER_FIRST_DATA");
  if (!source.empty() && !core::ReadFileBytes(source, &contents)) return false;
  platform::MakeDirectory("data");
  platform::MakeDirectory(platform::ToNativePath("data\\map"));
  return platform::ReplaceFileAtomically(path, contents.data(), contents.size(), 0644);
}

// The launcher's window title: its text table's "AppName".
std::string LauncherTitle() {
  std::string table = platform::JoinPath("launcher", "launcher_table.ini");
  // Loading reports a missing file with a box; without a table there is
  // simply no launcher to report to.
  if (!core::LauncherTableLoaded() && platform::IsRegularFile(table)) {
    core::LoadLauncherTable(table);
  }
  return core::LauncherTableLoaded() ? core::GetText("AppName") : "";
}

}  // namespace

int main() {
  platform::LoadFaultPlanFromEnvironment();
  platform::NamedMutex marker;
  bool running = false;
  if (!marker.Create(engine::kDownloaderName, &running)) return 1;
  if (running) return 0;  // one downloader is enough
  platform::WindowEndpoint endpoint;
  if (!endpoint.Open(engine::kDownloaderWindowClass, engine::kDownloaderName, OnMessage)) return 1;

  const uint64_t delay_ms = EnvMs("DEMO_DOWNLOADER_DELAY_MS", 3000);
  const uint64_t stop_delay_ms = EnvMs("DEMO_DOWNLOADER_STOP_DELAY_MS", 0);
  const uint64_t lifetime_ms = EnvMs("DEMO_DOWNLOADER_LIFETIME_MS", 600000);
  const std::string title = LauncherTitle();
  const uint64_t start = platform::NowMs();
  bool delivered = false;
  bool launcher_seen = false;
  for (;;) {
    uint64_t now = platform::NowMs();
    if (g_stop.load() && now - g_stop_at.load() >= stop_delay_ms) break;
    uint64_t elapsed = now - start;
    platform::WindowHandle launcher =
        title.empty() ? platform::WindowHandle{} : platform::FindWindowEndpoint("#32770", title);
    if (launcher.valid()) {
      launcher_seen = true;
      int64_t permille = delay_ms == 0 ? 1000 : std::min<uint64_t>(1000, elapsed * 1000 / delay_ms);
      if (!delivered) {
        platform::PostWindowMessage(launcher, ui::UM_DOWNLOADER_PROGRESS, 0, permille);
      }
    }
    if (!delivered && elapsed >= delay_ms) {
      delivered = DeliverFirstData();
      if (delivered && launcher.valid()) {
        platform::PostWindowMessage(launcher, ui::UM_DOWNLOADER_PROGRESS, 0, 1000);
      }
    }
    // Nothing left to do once the data is there and the launcher has gone.
    if (delivered &&
        ((launcher_seen && !launcher.valid()) || (!launcher_seen && elapsed >= lifetime_ms))) {
      break;
    }
    platform::SleepMs(kTickMs);
  }
  endpoint.Close();
  return 0;
}
