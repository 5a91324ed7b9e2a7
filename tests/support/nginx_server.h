// A real nginx for integration tests: started in the foreground on a free
// loopback port with a generated configuration that keeps every file it
// touches inside its own folder, serving a folder of the test's choosing,
// with an access log the test can read. Stopped by the destructor.
//
//   testing_support::TempDir dir;
//   dir.WriteFile("www/a.bin", data);
//   testing_support::NginxServer nginx(dir.Sub("www"), dir.Sub("nginx"));
//   ASSERT_TRUE(nginx.ok()) << nginx.error();
//   ... download nginx.Url("/a.bin") ...
//   auto lines = nginx.WaitForLog(1);   // "GET /a.bin HTTP/1.1\t200\t1000\t-"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class NginxServer {
 public:
  // Starts nginx (as `nginx -p WORK/ -c WORK/nginx.conf -e WORK/error.log
  // -g 'daemon off;'`) serving `root`, with its configuration, pid, logs and
  // temporary folders in `work_dir` (created when missing). `extra_config`
  // is added inside the server block (for example
  // "location = /old { return 302 /new; }"). Waits until the port answers;
  // tries a few ports when one is taken. Check ok() afterwards.
  // `listen_address` is the numeric address it listens on, IPv4 or IPv6
  // (without brackets, "::1" for IPv6 loopback only).
  NginxServer(const std::string& root, const std::string& work_dir,
              const std::string& extra_config = "",
              const std::string& listen_address = "127.0.0.1");
  // The same, serving HTTPS only: the listener speaks TLS (1.2 and 1.3)
  // with `certificate` and `key` (PEM files), and Url() starts "https://".
  struct Tls {
    std::string certificate;
    std::string key;
  };
  NginxServer(const std::string& root, const std::string& work_dir, const std::string& extra_config,
              const Tls& tls, const std::string& listen_address = "127.0.0.1");
  // Stops nginx (SIGTERM, then SIGKILL after 5 s) and reaps it.
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool ok() const { return child_ > 0; }
  // Why it did not start (nginx's error log included).
  const std::string& error() const { return error_; }
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" (or "http://[::1]:PORT") followed by `path`
  // (which starts with "/").
  std::string Url(const std::string& path) const;
  // The scheme ("https" with TLS), `host`, the port and `path`.
  std::string UrlOn(const std::string& host, const std::string& path) const;

  // The access log, one entry a line, fields separated by a tab: the request
  // line, the status, the body bytes sent and the Range header ("-" when
  // none). Entries are written when a response has ended.
  std::vector<std::string> AccessLog() const;
  // Waits up to `timeout_ms` until the log has at least `count` entries,
  // and returns it.
  std::vector<std::string> WaitForLog(size_t count, int timeout_ms = 5000) const;
  // Fields of one entry.
  static std::vector<std::string> Fields(const std::string& entry);

 private:
  bool StartOn(uint16_t port, const std::string& root, const std::string& extra_config);
  void Stop();

  std::string work_dir_;
  Tls tls_;
  std::string address_;
  std::string error_;
  uint16_t port_ = 0;
  int child_ = -1;
};

}  // namespace testing_support
