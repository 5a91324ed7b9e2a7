// The fault-injecting HTTP test server.
#include "tests/support/fault_http_server.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace testing_support {

bool FaultConnection::Send(const std::string& data) {
  return socket_.SendAll(data.data(), data.size());
}

void FaultConnection::Stall(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char byte;
  while (!stopping_.load() && std::chrono::steady_clock::now() < deadline) {
    if (socket_.WaitReadable(50) == platform::WaitResult::kReady) {
      socket_.SetBlocking(false);
      platform::IoResult r = socket_.Receive(&byte, 1);
      socket_.SetBlocking(true);
      if (r.status == platform::IoResult::kClosed || r.status == platform::IoResult::kError) return;
    }
  }
}

void FaultConnection::Reset() {
  socket_.SetResetOnClose();
  socket_.Close();
}

FaultConnection::PeerEnd FaultConnection::WaitForPeerEnd(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buffer[4096];
  socket_.SetBlocking(false);
  while (!stopping_.load() && std::chrono::steady_clock::now() < deadline) {
    if (socket_.WaitReadable(20) != platform::WaitResult::kReady) continue;
    platform::IoResult r = socket_.Receive(buffer, sizeof(buffer));
    if (r.status == platform::IoResult::kClosed) return PeerEnd::kOrderly;
    if (r.status == platform::IoResult::kError) return PeerEnd::kReset;
  }
  return PeerEnd::kStillOpen;
}

FaultHttpServer::FaultHttpServer(FaultHandler handler) : handler_(std::move(handler)) {
  listener_ = platform::Socket::Listen(0, 64);
  if (!listener_.valid()) return;
  port_ = listener_.LocalPort();
  acceptor_ = std::thread(&FaultHttpServer::AcceptLoop, this);
}

FaultHttpServer::~FaultHttpServer() {
  stopping_.store(true);
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : workers_) t.join();
}

std::string FaultHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FaultHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FaultHttpServer::AcceptLoop() {
  while (!stopping_.load()) {
    platform::Socket s = listener_.Accept(50);
    if (!s.valid()) continue;
    int index = ++connections_;
    workers_.emplace_back(&FaultHttpServer::Serve, this, std::move(s), index);
  }
}

void FaultHttpServer::Serve(platform::Socket socket, int index) {
  std::string request;
  char buffer[1024];
  socket.SetBlocking(false);
  while (request.find("\r\n\r\n") == std::string::npos && !stopping_.load()) {
    if (socket.WaitReadable(50) != platform::WaitResult::kReady) continue;
    platform::IoResult r = socket.Receive(buffer, sizeof(buffer));
    if (r.status == platform::IoResult::kWouldBlock) continue;
    if (r.status != platform::IoResult::kOk) return;
    request.append(buffer, r.bytes);
  }
  if (stopping_.load()) return;
  socket.SetBlocking(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  FaultConnection connection(std::move(socket), stopping_);
  connection.index = index;
  handler_(connection, request);
}

std::string FaultHttpServer::Answer(int status, const std::string& body,
                                    const std::string& extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" +
         body;
}

int64_t FaultHttpServer::RangeStart(const std::string& request) {
  size_t at = request.find("Range: bytes=");
  if (at == std::string::npos) return -1;
  return std::stoll(request.substr(at + 13));
}

std::string FaultHttpServer::RequestPath(const std::string& request) {
  size_t start = request.find(' ');
  if (start == std::string::npos) return "";
  size_t end = request.find_first_of(" ?#", start + 1);
  if (end == std::string::npos) return "";
  std::string raw = request.substr(start + 1, end - start - 1);
  std::string path;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      path += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += raw[i];
    }
  }
  return path;
}

void FaultHttpServer::ServeFile(FaultConnection& connection, const std::string& request,
                                const std::string& root, const std::string& path) {
  std::string name = path.empty() ? RequestPath(request) : path;
  std::ifstream in(root + name, std::ios::binary);
  if (name.empty() || name.find("..") != std::string::npos || !in) {
    connection.Send(Answer(404, "not found"));
    return;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string body = bytes.str();
  int64_t from = RangeStart(request);
  if (from <= 0) {
    connection.Send(Answer(200, body));
  } else if (from >= static_cast<int64_t>(body.size())) {
    connection.Send(
        Answer(416, "", "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n"));
  } else {
    connection.Send(Answer(206, body.substr(static_cast<size_t>(from)),
                           "Content-Range: bytes " + std::to_string(from) + "-" +
                               std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
                               "\r\n"));
  }
}

}  // namespace testing_support
