// Reading the speed limit and the proxy of launcher.ini and the environment.
#include "engine/network_options.h"

#include "engine/profile.h"
#include "platform/debug.h"
#include "platform/process.h"

namespace engine {
namespace {

constexpr uint64_t kLargestKBps = 4ull << 20;

// Applies one speed limit value; `origin` names where it came from.
void ApplyKBps(const std::string& value, const char* origin, net::DownloadSettings* settings) {
  uint64_t kbps = 0;
  if (!ParseKBps(value, &kbps)) {
    platform::DebugOutput(std::string("ignored speed limit in ") + origin + ": not a number\r\n");
    return;
  }
  settings->max_bytes_per_second = kbps * 1024;
}

}  // namespace

bool ParseKBps(std::string_view text, uint64_t* kbps) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > kLargestKBps) return false;
  *kbps = value;
  return true;
}

void ApplyNetworkOptions(const std::string& launcher_ini, net::DownloadSettings* settings) {
  std::string from_ini = ReadProfileString(launcher_ini, "Launcher", "MaxDownloadKBps");
  std::string from_env = platform::GetEnv("LAUNCHER_MAX_KBPS");
  if (!from_env.empty()) {
    ApplyKBps(from_env, "LAUNCHER_MAX_KBPS", settings);
  } else if (!from_ini.empty()) {
    ApplyKBps(from_ini, "launcher.ini", settings);
  }
  std::string proxy = ReadProfileString(launcher_ini, "Launcher", "Proxy");
  if (!proxy.empty()) settings->proxy = proxy;
}

}  // namespace engine
