// Choosing the launcher window's web page: the first address of the "URL"
// list whose server accepts a bare TCP connection (nothing is sent) is
// handed to the window to load, and shown once the window reports it loaded.
// Knows no toolkit: the window supplies the hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "net/proxy.h"

namespace net {

class ClientSocket;

// Host and port of a page address ("http://" port 80, "https://" port 443,
// an explicit ":port" wins). A bracketed IPv6 literal ("http://[::1]:81/")
// gives its address without the brackets. False when the address has no
// host or its port isn't 1 to 65535. Any length.
bool PageHostPort(std::string_view url, std::string* host, uint16_t* port);

struct PageProbeHooks {
  // Asks the window to load `url` (clearing its page-loaded flag first).
  // Called on the probe's thread; the window hands it to its own thread.
  std::function<void(const std::string& url)> navigate;
  // The window's page-loaded flag; read every 100 ms.
  std::function<bool()> page_loaded;
  // Asks the window to show the page.
  std::function<void()> show;
};

struct PageProbeResult {
  std::string url;     // the address whose server answered ("" when none did)
  bool shown = false;  // its page loaded in time and was shown
};

// The whole selection on the calling thread: probes each item of `url_list`
// (comma-separated, double quotes protect commas, empty items dropped) in
// order; an unresolvable host or a refused connection goes on to the next,
// silently. For the first server that accepts: navigate, wait up to
// `load_timeout_ms` for page_loaded, show when it came. Ends early (not
// shown) when `stop` becomes true. Writes the trace line "page", the chosen
// URL, "shown" or "hidden". When one of `proxies` serves an address, the
// probe connects to the proxy and asks it whether it reaches the server (a
// CONNECT for https, a HEAD for http): a proxy that can't be reached, or
// that answers with a refusal or a gateway failure, counts as a server
// that doesn't accept.
PageProbeResult SelectPage(const std::string& url_list, ClientSocket& socket,
                           const PageProbeHooks& hooks, const std::atomic<bool>& stop,
                           int load_timeout_ms = 60000, const ProxyConfig& proxies = {});

// The selection on a thread of its own, with its own socket. The destructor
// asks it to stop and joins it (at most one connect attempt's time).
class PageProbe {
 public:
  PageProbe() = default;
  ~PageProbe();
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;

  // Starts the selection; once per object. The proxies are those of
  // ProxyConfigFromEnvironment(`proxy_setting`), launcher.ini's "Proxy".
  void Start(std::string url_list, PageProbeHooks hooks, int load_timeout_ms = 60000,
             std::string proxy_setting = "");
  // Asks the thread to end soon; returns at once.
  void RequestStop() { stop_.store(true); }
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace net
