// A loopback port that refuses connections for as long as this object
// lives: the socket is bound but never listens, so the kernel answers every
// connection attempt with a reset and no other program can take the port
// meanwhile (closing it at once would let a parallel test reuse the port).
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  intptr_t socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testing_support
