// TLS on Windows: not in this build (it links no TLS library). Every session
// fails to start with a plain reason, so an https address is a failed
// attempt and never a silent plain connection.
#include "platform/tls.h"

namespace platform {

struct TlsClient::State {};

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

bool TlsClient::Available() { return false; }

bool TlsClient::Start(Socket&, const std::string&) {
  error_ = "secure connections (https) are not available in this build";
  return false;
}

IoResult::Status TlsClient::Handshake() { return IoResult::kError; }
bool TlsClient::wants_write() const { return false; }
IoResult TlsClient::Send(const void*, size_t) { return IoResult{}; }
IoResult TlsClient::Receive(void*, size_t) { return IoResult{}; }
bool TlsClient::HasPending() const { return false; }
void TlsClient::Shutdown() {}

}  // namespace platform
