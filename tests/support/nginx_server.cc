// Starts and stops a private nginx for integration tests. nginx is a Linux
// program: the Windows build under Wine starts the Linux machine's own
// (child_process.h), with the paths as nginx sees them.
#include "tests/support/nginx_server.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/socket.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

bool IsIpv6(const std::string& address) { return address.find(':') != std::string::npos; }

// The address as a URL or nginx's listen directive writes it.
std::string UrlHost(const std::string& address) {
  return IsIpv6(address) ? "[" + address + "]" : address;
}

uint16_t FreePort(const std::string& address) {
  platform::Socket probe = platform::Socket::Listen(0, 16, address);
  return probe.valid() ? probe.LocalPort() : 0;
}

bool PortAnswers(const std::string& address, uint16_t port) {
  platform::Socket s = platform::Socket::CreateTcp(
      IsIpv6(address) ? platform::AddressFamily::kIpv6 : platform::AddressFamily::kIpv4);
  auto status = s.StartConnect(address, port);
  if (status == platform::IoResult::kOk) return true;
  if (status != platform::IoResult::kWouldBlock) return false;
  return s.WaitWritable(200) == platform::WaitResult::kReady && s.ConnectError() == 0;
}

std::string Config(const std::string& work, const std::string& root, const std::string& address,
                   uint16_t port, const std::string& extra) {
  std::ostringstream c;
  c << "user root;\n"
    << "worker_processes 1;\n"
    << "pid " << work << "/nginx.pid;\n"
    << "error_log " << work << "/error.log;\n"
    << "events { worker_connections 64; }\n"
    << "http {\n"
    << "  log_format launcher_test '$request\\t$status\\t$body_bytes_sent\\t$http_range';\n"
    << "  access_log " << work << "/access.log launcher_test;\n"
    << "  client_body_temp_path " << work << "/client_body;\n"
    << "  proxy_temp_path " << work << "/proxy;\n"
    << "  fastcgi_temp_path " << work << "/fastcgi;\n"
    << "  uwsgi_temp_path " << work << "/uwsgi;\n"
    << "  scgi_temp_path " << work << "/scgi;\n"
    << "  types { application/octet-stream bin; }\n"
    << "  default_type application/octet-stream;\n"
    << "  sendfile on;\n"
    << "  server {\n"
    << "    listen " << UrlHost(address) << ":" << port << ";\n"
    << "    server_name localhost;\n"
    << "    root " << root << ";\n"
    << "    " << extra << "\n"
    << "  }\n"
    << "}\n";
  return c.str();
}

// Turns the plain listener on `port` into a TLS one.
std::string WithTls(std::string config, uint16_t port, const NginxServer::Tls& tls) {
  std::string listen = ":" + std::to_string(port) + ";";
  size_t at = config.find(listen);
  if (at == std::string::npos) return config;
  std::string directives = ":" + std::to_string(port) + " ssl;\n" + "    ssl_certificate " +
                           PeerPath(tls.certificate) + ";\n" + "    ssl_certificate_key " +
                           PeerPath(tls.key) + ";\n" + "    ssl_protocols TLSv1.2 TLSv1.3;";
  return config.replace(at, listen.size(), directives);
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const std::string& work_dir,
                         const std::string& extra_config, const Tls& tls,
                         const std::string& listen_address)
    : work_dir_(fs::absolute(work_dir).string()), tls_(tls), address_(listen_address) {
  std::error_code ec;
  fs::create_directories(work_dir_, ec);
  std::string absolute_root = fs::absolute(root).string();
  for (int attempt = 0; attempt < 5 && child_ <= 0; ++attempt) {
    uint16_t port = FreePort(address_);
    if (port != 0) StartOn(port, absolute_root, extra_config);
  }
}

NginxServer::NginxServer(const std::string& root, const std::string& work_dir,
                         const std::string& extra_config, const std::string& listen_address)
    : NginxServer(root, work_dir, extra_config, Tls{}, listen_address) {}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::StartOn(uint16_t port, const std::string& root, const std::string& extra) {
  std::string work = PeerPath(work_dir_);
  std::string config = Config(work, PeerPath(root), address_, port, extra);
  if (!tls_.certificate.empty()) config = WithTls(config, port, tls_);
  std::ofstream(work_dir_ + "/nginx.conf", std::ios::binary) << config;
  // Debian installs nginx in /usr/sbin, which a user's PATH may lack.
  int id = StartBackground("/usr/sbin/nginx", {"-p", work + "/", "-c", work + "/nginx.conf", "-e",
                                               work + "/error.log", "-g", "daemon off;"});
  if (id <= 0) {
    error_ = "nginx could not be started";
    return false;
  }
  for (int i = 0; i < 100; ++i) {
    if (PortAnswers(address_, port)) {
      child_ = id;
      port_ = port;
      return true;
    }
    if (!StillRunning(id)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EndBackground(id, 0);
  error_ = "nginx did not answer on port " + std::to_string(port) + ": " +
           ReadFileOrEmpty(work_dir_ + "/error.log");
  return false;
}

void NginxServer::Stop() {
  if (child_ <= 0) return;
  EndBackground(child_, 5000);
  child_ = -1;
}

std::string NginxServer::Url(const std::string& path) const {
  return UrlOn(UrlHost(address_), path);
}

std::string NginxServer::UrlOn(const std::string& host, const std::string& path) const {
  std::string scheme = tls_.certificate.empty() ? "http://" : "https://";
  return scheme + host + ":" + std::to_string(port_) + path;
}

std::vector<std::string> NginxServer::AccessLog() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileOrEmpty(work_dir_ + "/access.log"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> NginxServer::WaitForLog(size_t count, int timeout_ms) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::string> lines = AccessLog();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = AccessLog();
  }
  return lines;
}

std::vector<std::string> NginxServer::Fields(const std::string& entry) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = entry.find('\t', start);
    fields.push_back(entry.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace testing_support
