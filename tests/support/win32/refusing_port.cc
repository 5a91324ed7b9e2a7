// The refusing port with Winsock (a test helper: the platform layer's
// sockets always listen).
#include "tests/support/refusing_port.h"

#include <winsock2.h>

namespace testing_support {

// Winsock stays started for the test program's life, as the platform
// layer's own sockets leave it.
RefusingPort::RefusingPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return;
  socket_ = static_cast<intptr_t>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
}

RefusingPort::~RefusingPort() {
  if (socket_ != -1) closesocket(static_cast<SOCKET>(socket_));
}

}  // namespace testing_support
