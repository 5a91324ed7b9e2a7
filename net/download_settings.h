// The waits and limits of one download client: time-outs, the progress
// interval, the redirect limit, the receive queue's bound, the speed limit,
// the proxy and the folder that downloads land in. The defaults are the
// launcher's; tests shorten the waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net {

struct DownloadSettings {
  // How long a connection attempt may take before it counts as failed.
  uint32_t connect_timeout_ms = 4800;
  // Silence allowed while the response header is awaited.
  uint32_t header_timeout_ms = 40000;
  // Silence allowed in the middle of a body before the attempt is given up
  // ("AbnormalDisconnect") and resumed from the next mirror.
  uint32_t stall_timeout_ms = 20000;
  // Smallest gap between two progress and rate reports.
  uint32_t progress_interval_ms = 50;
  // A chain of more redirects than this counts as a failed attempt.
  int max_redirects = 10;
  // The receive thread stops reading while the queue holds this many body
  // bytes, so TCP slows the server down and memory stays bounded.
  uint32_t receive_queue_limit_bytes = 8u << 20;
  // Largest average receive rate in bytes per second; 0 means no limit.
  uint64_t max_bytes_per_second = 0;
  // The launcher's own proxy setting ("Proxy" in launcher.ini): a proxy
  // address that wins over the environment's; "" leaves the choice to the
  // environment (net/proxy.h).
  std::string proxy;
  // Folder that downloaded files are written to; "" means the application
  // name (the configuration folder, relative to the current directory).
  std::string output_dir;
  // Free bytes for the folder of a download; empty means the platform's
  // figure. A seam for tests of the "NotEnoughSpace" box.
  std::function<uint64_t(const std::string& folder)> free_space;
  // Called with each body piece's size before it is written. A seam for
  // tests of a disk slower than the network, and for size caps: a piece
  // after which the client's abort flag is set is not written.
  std::function<void(size_t bytes)> before_write;
  // Resolves a host name (or a numeric address without brackets) to its
  // numeric addresses; empty means platform::ResolveAll. A seam for tests
  // of hosts with addresses of both families.
  std::function<bool(const std::string& host, std::vector<std::string>* addresses)> resolve;
};

}  // namespace net
