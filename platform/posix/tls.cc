// TLS client sessions on OpenSSL 3. The session reads and writes the socket
// through a small BIO over platform::Socket, so the socket keeps its one
// place where system calls are made; a lock serialises the calls on the
// session between the sending and the receiving thread.
#include "platform/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

int BioWrite(BIO* bio, const char* data, size_t size, size_t* written) {
  BIO_clear_retry_flags(bio);
  auto* socket = static_cast<Socket*>(BIO_get_data(bio));
  IoResult r = socket->Send(data, size);
  if (r.status == IoResult::kOk) {
    *written = r.bytes;
    return 1;
  }
  if (r.status == IoResult::kWouldBlock) BIO_set_retry_write(bio);
  return 0;
}

int BioRead(BIO* bio, char* buffer, size_t size, size_t* read) {
  BIO_clear_retry_flags(bio);
  auto* socket = static_cast<Socket*>(BIO_get_data(bio));
  IoResult r = socket->Receive(buffer, size);
  if (r.status == IoResult::kOk) {
    *read = r.bytes;
    return 1;
  }
  if (r.status == IoResult::kWouldBlock) BIO_set_retry_read(bio);
  return 0;
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "launcher socket");
    if (m == nullptr) return m;
    BIO_meth_set_write_ex(m, BioWrite);
    BIO_meth_set_read_ex(m, BioRead);
    BIO_meth_set_ctrl(m, BioControl);
    BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

std::string OpenSslError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof(text));
  return std::string(what) + ": " + text;
}

bool IsAddress(const std::string& name) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str());
  if (ip == nullptr) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

}  // namespace

struct TlsClient::State {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  bool wants_write = false;
  // The last read found no whole record: whatever the session holds waits
  // for more bytes from the socket.
  bool starved = false;
  mutable std::mutex lock;

  ~State() {
    SSL_free(ssl);
    SSL_CTX_free(context);
  }
};

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

bool TlsClient::Available() { return true; }

bool TlsClient::Start(Socket& socket, const std::string& server_name) {
  state_ = std::make_unique<State>();
  error_.clear();
  ERR_clear_error();
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  state_->context = context;
  if (context == nullptr || SocketBioMethod() == nullptr) {
    error_ = OpenSslError("no TLS context");
    return false;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A peer that closes without the closing alert ends the stream like TCP
  // does; the answer's own length tells whether anything is missing.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Read whole runs of records per system call rather than header and body
  // apart.
  SSL_CTX_set_read_ahead(context, 1);
  SSL_CTX_set_default_read_buffer_len(context, 64u << 10);
  if (SSL_CTX_set_default_verify_paths(context) != 1) ERR_clear_error();
  const char* extra = std::getenv(kCaFileVariable);
  if (extra != nullptr && *extra != '\0' &&
      SSL_CTX_load_verify_locations(context, extra, nullptr) != 1) {
    error_ = OpenSslError((std::string("trust file ") + extra + " unreadable").c_str());
    return false;
  }
  SSL* ssl = SSL_new(context);
  state_->ssl = ssl;
  BIO* bio = ssl == nullptr ? nullptr : BIO_new(SocketBioMethod());
  if (bio == nullptr) {
    error_ = OpenSslError("no TLS session");
    return false;
  }
  BIO_set_data(bio, &socket);
  SSL_set_bio(ssl, bio, bio);
  bool named = false;
  if (IsAddress(server_name)) {
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), server_name.c_str()) == 1;
  } else {
    named = SSL_set_tlsext_host_name(ssl, server_name.c_str()) == 1 &&
            SSL_set1_host(ssl, server_name.c_str()) == 1;
  }
  if (!named) {
    error_ = OpenSslError("server name not usable");
    return false;
  }
  SSL_set_connect_state(ssl);
  return true;
}

IoResult::Status TlsClient::Handshake() {
  if (!state_ || state_->ssl == nullptr) return IoResult::kError;
  std::lock_guard<std::mutex> guard(state_->lock);
  int result = SSL_do_handshake(state_->ssl);
  if (result == 1) return IoResult::kOk;
  int code = SSL_get_error(state_->ssl, result);
  if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
    state_->wants_write = code == SSL_ERROR_WANT_WRITE;
    return IoResult::kWouldBlock;
  }
  long verify = SSL_get_verify_result(state_->ssl);
  if (verify != X509_V_OK) {
    ERR_clear_error();
    error_ = std::string("certificate refused: ") + X509_verify_cert_error_string(verify);
  } else {
    error_ = OpenSslError("TLS handshake failed");
  }
  return IoResult::kError;
}

bool TlsClient::wants_write() const { return state_ && state_->wants_write; }

IoResult TlsClient::Send(const void* data, size_t size) {
  IoResult out;
  if (!state_ || state_->ssl == nullptr) return out;
  std::lock_guard<std::mutex> guard(state_->lock);
  size_t written = 0;
  int result = SSL_write_ex(state_->ssl, data, size, &written);
  if (result == 1) {
    out.status = IoResult::kOk;
    out.bytes = written;
    return out;
  }
  int code = SSL_get_error(state_->ssl, result);
  ERR_clear_error();
  bool retry = code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE;
  out.status = retry ? IoResult::kWouldBlock : IoResult::kError;
  return out;
}

IoResult TlsClient::Receive(void* buffer, size_t size) {
  IoResult out;
  if (!state_ || state_->ssl == nullptr) return out;
  std::lock_guard<std::mutex> guard(state_->lock);
  size_t read = 0;
  int result = SSL_read_ex(state_->ssl, buffer, size, &read);
  state_->starved = result != 1;
  if (result == 1) {
    out.status = IoResult::kOk;
    out.bytes = read;
    return out;
  }
  int code = SSL_get_error(state_->ssl, result);
  ERR_clear_error();
  if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
    out.status = IoResult::kWouldBlock;
  } else if (code == SSL_ERROR_ZERO_RETURN) {
    out.status = IoResult::kClosed;
  } else {
    out.status = IoResult::kError;
  }
  return out;
}

bool TlsClient::HasPending() const {
  if (!state_ || state_->ssl == nullptr) return false;
  std::lock_guard<std::mutex> guard(state_->lock);
  // Bytes of an incomplete record count as nothing: reading them again
  // before the socket brings more would spin.
  return !state_->starved && SSL_has_pending(state_->ssl) == 1;
}

void TlsClient::Shutdown() {
  if (!state_ || state_->ssl == nullptr) return;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (SSL_is_init_finished(state_->ssl)) SSL_shutdown(state_->ssl);
  ERR_clear_error();
}

}  // namespace platform
