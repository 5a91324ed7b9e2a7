// HttpSocket: the launcher's HTTP/1.1 download client. One GET per
// connection, resumed with a byte range from the local file's length, over a
// comma-separated list of mirrors tried round and round until the file is
// complete or the launcher closes. The engine owns one and uses only the
// section "Engine interface" below; the rest is the protocol layer that the
// download thread, the tools and the tests use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread.h"
#include "net/download_job.h"
#include "net/download_settings.h"
#include "net/http_header.h"
#include "net/proxy.h"

namespace ui {
class Window;
}

namespace net {

class ClientSocket;
class RunningDigest;

class HttpSocket {
 public:
  // Size of the request and header fields; nothing longer is ever built or
  // collected.
  static constexpr size_t kRequestCapacity = 2048;
  static constexpr size_t kHeaderCapacity = 2048;
  // A header is cut after the line that makes it reach this many bytes:
  // what follows is read off the connection but not kept.
  static constexpr size_t kHeaderCutBytes = 1024;
  // An answer whose headers (interim ones included) run past this many
  // bytes or lines, or that sends more interim answers than this, is
  // refused: the attempt fails and the next mirror gets its turn.
  static constexpr size_t kHeaderLimitBytes = 16384;
  static constexpr size_t kHeaderLimitLines = 128;
  static constexpr int kMaxInterimAnswers = 8;
  // How often the download thread looks at the abort flag while it waits
  // where nothing wakes it (a disk slower than the network).
  static constexpr uint32_t kAbortPollMs = 50;

  // ---- Engine interface ---------------------------------------------------

  // A client with no window, the abort flag clear and result 0. Creates its
  // socket object (no connection yet). Any thread.
  explicit HttpSocket(const DownloadSettings& settings = DownloadSettings());
  // Sets the abort flag, waits for a running download thread to end, then
  // ends the socket's threads and closes everything.
  virtual ~HttpSocket();
  HttpSocket(const HttpSocket&) = delete;
  HttpSocket& operator=(const HttpSocket&) = delete;

  // The window that receives the status, size, progress and rate
  // notifications and owns the message boxes. Not owned; it must outlive
  // every download. Null: nothing is posted and boxes have no owner. Set it
  // before Download, never while a download runs.
  void set_window(ui::Window* window) { window_ = window; }
  ui::Window* window() const { return window_; }

  // The abort flag. Any thread may set it (the window's thread does when the
  // launcher closes); the download thread then ends within about 150 ms
  // with result 0, keeping whatever part of the file it has written. The
  // flag stays set (later downloads end at once) until set_abort(false).
  // Setting it wakes the download thread's waits.
  void set_abort(bool value);
  bool abort_requested() const { return abort_.load(); }
  std::atomic<bool>& abort_flag() { return abort_; }

  // Starts a download thread for `url_list`: URLs separated by commas
  // (double quotes protect a comma, empty items are skipped), tried in turn
  // from item `first_mirror` on (counted modulo the list's length), round
  // and round, without a limit. The file is LocalFilePath(output folder,
  // url_list) (net/local_name.h), whichever mirror or redirect serves it.
  // `cache_allowed` false adds "Cache-Control: no-cache" to every request.
  // Sets result to 0 first, waits for an earlier download thread to end,
  // and returns true once the new thread runs (false only when no thread
  // can be made). Call from one thread (the engine's worker), then Wait()
  // before reading the outcome. The thread may show the "BadHostName",
  // "WriteFail" and "NotEnoughSpace" boxes; a Cancel there ends the process
  // at once with exit status 0. `digest` (not owned, null for none) is fed
  // the file's bytes as they are written, see digest_complete().
  bool Download(std::string_view url_list, bool cache_allowed, size_t first_mirror = 0,
                RunningDigest* digest = nullptr);
  // Waits without a time limit for the download thread to end; returns at
  // once when none runs. Returns result().
  int Wait();
  // True while a download thread runs.
  bool running() const { return thread_.running(); }
  // 1 when the last download completed the file at local_path(), 0 when it
  // was abandoned (empty or unusable list, abort). Read after Wait().
  int result() const { return result_.load(); }
  // The file that the last download wrote to ("" when the list names no
  // usable file). Read after Wait().
  const std::string& local_path() const { return job_.local_path; }
  // The index in the list of the mirror that completed the last download,
  // -1 when it didn't complete. Read after Wait().
  int completed_mirror() const { return completed_mirror_; }
  // True when the last download completed and its digest was fed exactly
  // the file's bytes (so it can be finalised instead of reading the file
  // again); false without a digest, or when the file was found complete on
  // disk. Read after Wait().
  bool digest_complete() const { return digest_complete_; }
  // Number of items in the last download's list.
  size_t mirror_count() const { return job_.mirrors.size(); }

  const DownloadSettings& settings() const { return settings_; }

  // ---- Protocol layer (the download thread's own calls) -------------------

  // Posts `text` as the status line (UM_STATUS_TEXT, second parameter 0),
  // unless the client is quiet; either way last_status() keeps it.
  void PostStatus(std::string_view text);
  // While quiet, status texts are kept but not posted: the retry rounds of
  // a download, which say only one line each (net/download_driver.h).
  void set_quiet(bool quiet) { quiet_ = quiet; }
  // After this many rounds over the mirror list a download gives up
  // (Download's result -1) instead of going on; 0, the default, means
  // without end. Any thread; it counts for the rounds that follow.
  void set_round_limit(uint32_t rounds) { round_limit_.store(rounds); }
  uint32_t round_limit() const { return round_limit_.load(); }
  // A file longer than this many bytes is refused before any of it is
  // written (the attempt fails, the status line says why, the next mirror
  // is asked); 0, the default, means no limit. For small files whose size
  // is known to be bounded, so an endless answer can't fill the disk. Any
  // thread; it counts for the attempts that follow.
  void set_size_limit(uint64_t bytes) { size_limit_.store(bytes); }
  uint64_t size_limit() const { return size_limit_.load(); }
  const std::string& last_status() const { return last_status_; }

  // Resolves `host` (a name, a dotted quad or a bracketed IPv6 literal) to
  // all its addresses and starts connecting to them in turn on the socket,
  // over TLS with `host`'s identity checked when `secure`. When a proxy
  // serves `host` (net/proxy.h), connects to the proxy instead (the https
  // proxy when `secure`, through which the connect thread first opens a
  // CONNECT tunnel to `host`:`port`, then speaks TLS with `host` inside
  // it). A proxy whose address is unusable or whose name doesn't resolve
  // returns false without a box, a failed attempt. Returns true when an
  // attempt was started; its success shows later in socket().connected()
  // and socket().IsConnecting(). An unknown host shows the "BadHostName"
  // Retry/Cancel box: Retry returns false, Cancel ends the process. Download
  // thread only.
  bool ConnectHost(const std::string& host, uint16_t port, bool secure = false);
  // Posts why the connection to `host` failed: "SecureConnectFail" when its
  // TLS part failed (the server didn't prove its identity),
  // "TrustFileUnusable" when the extra trust file can't be read or holds no
  // certificate, "SecureUnavailable" when this build or computer has no
  // TLS, "ConnectFail" otherwise (a proxy that refused the tunnel too).
  void PostConnectFailure(const std::string& host);
  // False for a redirect that would leave https for plain http: what a
  // secure address fetches must not come over an open connection.
  static bool RedirectAllowed(std::string_view from_url, std::string_view to_url);

  // Writes the GET request for `path` on `host`, with a Range from `offset`
  // when it is above 0, into the request field and returns its length; 0
  // when it would not fit (nothing is sent then). The Host line names
  // `port` when it isn't the scheme's default (80, or 443 when `secure`). When a proxy serves
  // `host` and the request isn't `secure`, the request line holds the
  // absolute address (with `port` when it isn't 80) and the proxy's
  // credentials go in Proxy-Authorization; a secure request goes through
  // the tunnel to the server and names only the path.
  size_t BuildRequest(std::string_view path, std::string_view host, int64_t offset,
                      uint16_t port = 80, bool secure = false);
  // The request as the debug output may show it: proxy credentials hidden.
  std::string LoggableRequest() const;
  std::string_view request() const { return std::string_view(request_, request_length_); }
  void set_cache_allowed(bool allowed) { cache_allowed_ = allowed; }

  // Collects the final response header line by line from the socket,
  // skipping interim (1xx) answers. True when its blank line arrived (the
  // header field then holds its first kHeaderCutBytes and a bit); false
  // when the connection ended, the header (or the next one after an
  // interim answer) took longer than the header time-out, the limits on
  // bytes, lines or interim answers were passed, or the abort flag was
  // seen. Leaves the socket idle, ready for a body count.
  bool WaitHeader();
  std::string_view header() const { return std::string_view(header_, header_length_); }
  // The collected header's status code, total size and redirect target
  // (see http_header.h), and all it says in one.
  ResponseHeader Response() const;
  int StatusCode() const;
  int64_t ContentLength() const;
  bool RedirectTarget(std::string* target) const;

  // The connection. Owned; valid for the object's whole life.
  ClientSocket& socket() { return *socket_; }

 private:
  void RunDownload();
  // Connects to `proxy` (a failed attempt, without a box, when its name
  // doesn't resolve); `tls_name` and `tunnel_request` as for ConnectTo.
  bool ConnectProxy(const ProxyServer& proxy, const std::string& tls_name,
                    const std::string& tunnel_request);
  // The addresses of `host` (brackets allowed) through the resolver seam;
  // false when it has none.
  bool Resolve(const std::string& host, std::vector<std::string>* addresses) const;
  // Starts the connect thread for `addresses`; it sends `tunnel_request`
  // (a CONNECT) first when not empty, then speaks TLS for `tls_name` when
  // not empty.
  bool ConnectTo(std::vector<std::string> addresses, uint16_t port, const std::string& tls_name,
                 const std::string& tunnel_request);

  const DownloadSettings settings_;
  // The proxies in force, read once when the client is made.
  const ProxyConfig proxies_;
  std::unique_ptr<ClientSocket> socket_;
  ui::Window* window_ = nullptr;
  // The download thread's own.
  bool quiet_ = false;
  std::atomic<uint32_t> round_limit_{0};
  std::atomic<uint64_t> size_limit_{0};
  std::string last_status_;
  std::atomic<bool> abort_{false};
  std::atomic<int> result_{0};
  bool cache_allowed_ = false;
  // Whether the last ConnectHost got as far as a connection attempt.
  bool connect_started_ = false;
  // Written by Download before the thread starts, only read while it runs.
  DownloadJob job_;
  int completed_mirror_ = -1;
  bool digest_complete_ = false;
  char request_[kRequestCapacity] = {};
  size_t request_length_ = 0;
  char header_[kHeaderCapacity] = {};
  size_t header_length_ = 0;
  core::WorkerThread thread_;
};

}  // namespace net
