// The page-selection probe: split the list, probe each server with a bare
// connection, hand the first answering page to the window.
#include "net/page_probe.h"

#include <chrono>
#include <thread>
#include <vector>

#include "core/ini_table.h"
#include "net/client_socket.h"
#include "platform/socket.h"
#include "platform/trace.h"

namespace net {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True when the server of `url` accepts a TCP connection; the connection is
// closed again without sending anything.
bool ServerAccepts(const std::string& url, ClientSocket& socket, const std::atomic<bool>& stop) {
  std::string host;
  uint16_t port = 0;
  std::vector<std::string> addresses;
  if (!PageHostPort(url, &host, &port) || !platform::ResolveAll(host, &addresses)) return false;
  if (!socket.Init(true) || !socket.Connect(std::move(addresses), port)) return false;
  while (socket.IsConnecting() && !stop.load()) Sleep(10);
  bool accepted = socket.connected() && !stop.load();
  socket.Reconnect();
  return accepted;
}

}  // namespace

bool PageHostPort(std::string_view url, std::string* host, uint16_t* port) {
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.remove_prefix(1);
  uint32_t number = 80;
  if (StartsWithNoCase(url, "https://")) {
    number = 443;
    url.remove_prefix(8);
  } else if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  }
  size_t end = url.find_first_of("/?#\\");
  std::string_view authority = url.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 literal: its colons are not the port's.
  size_t colon = authority.find(':');
  std::string_view name = authority.substr(0, colon);
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    name = authority.substr(1, close - 1);
    colon = close + 1 < authority.size() ? close + 1 : std::string_view::npos;
    if (colon != std::string_view::npos && authority[colon] != ':') return false;
  }
  if (name.empty()) return false;
  if (colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    number = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    if (number == 0 || number > 65535) return false;
  }
  host->assign(name);
  *port = static_cast<uint16_t>(number);
  return true;
}

PageProbeResult SelectPage(const std::string& url_list, ClientSocket& socket,
                           const PageProbeHooks& hooks, const std::atomic<bool>& stop,
                           int load_timeout_ms) {
  PageProbeResult result;
  for (const std::string& item : core::SplitList(url_list, ',')) {
    if (stop.load()) break;
    if (!ServerAccepts(item, socket, stop)) continue;
    result.url = item;
    if (hooks.navigate) hooks.navigate(item);
    for (int waited = 0; waited <= load_timeout_ms && !stop.load(); waited += 100) {
      if (hooks.page_loaded && hooks.page_loaded()) {
        if (hooks.show) hooks.show();
        result.shown = true;
        break;
      }
      Sleep(100);
    }
    break;
  }
  platform::Trace({"page", result.url, result.shown ? "shown" : "hidden"});
  return result;
}

PageProbe::~PageProbe() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void PageProbe::Start(std::string url_list, PageProbeHooks hooks, int load_timeout_ms) {
  if (thread_.joinable()) return;
  running_.store(true);
  thread_ =
      std::thread([this, list = std::move(url_list), hooks = std::move(hooks), load_timeout_ms] {
        ClientSocket socket(4800, 64u << 10);
        SelectPage(list, socket, hooks, stop_, load_timeout_ms);
        running_.store(false);
      });
}

}  // namespace net
