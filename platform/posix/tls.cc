// TLS client sessions on OpenSSL 3. The session reads and writes the socket
// through a small BIO over platform::Socket, so the socket keeps its one
// place where system calls are made; a lock serialises the calls on the
// session between the sending and the receiving thread.
#include "platform/tls.h"

#include <cstdlib>
#include <mutex>

#include "platform/posix/openssl_api.h"

namespace platform {
namespace {

using openssl::Api;
using openssl::Ssl;

// What BIO_clear_retry_flags, BIO_set_retry_read and BIO_set_retry_write
// do, through the loaded functions.
void ClearRetry(BIO* bio) { Ssl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY); }
void SetRetry(BIO* bio, int direction) {
  Ssl().BIO_set_flags(bio, direction | BIO_FLAGS_SHOULD_RETRY);
}

int BioWrite(BIO* bio, const char* data, size_t size, size_t* written) {
  ClearRetry(bio);
  auto* socket = static_cast<Socket*>(Ssl().BIO_get_data(bio));
  IoResult r = socket->Send(data, size);
  if (r.status == IoResult::kOk) {
    *written = r.bytes;
    return 1;
  }
  if (r.status == IoResult::kWouldBlock) SetRetry(bio, BIO_FLAGS_WRITE);
  return 0;
}

int BioRead(BIO* bio, char* buffer, size_t size, size_t* read) {
  ClearRetry(bio);
  auto* socket = static_cast<Socket*>(Ssl().BIO_get_data(bio));
  IoResult r = socket->Receive(buffer, size);
  if (r.status == IoResult::kOk) {
    *read = r.bytes;
    return 1;
  }
  if (r.status == IoResult::kWouldBlock) SetRetry(bio, BIO_FLAGS_READ);
  return 0;
}

long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
  Ssl().BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    const Api& o = Ssl();
    BIO_METHOD* m = o.BIO_meth_new(o.BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "launcher socket");
    if (m == nullptr) return m;
    o.BIO_meth_set_write_ex(m, BioWrite);
    o.BIO_meth_set_read_ex(m, BioRead);
    o.BIO_meth_set_ctrl(m, BioControl);
    o.BIO_meth_set_create(m, BioCreate);
    return m;
  }();
  return method;
}

std::string OpenSslError(const char* what) {
  unsigned long code = Ssl().ERR_get_error();
  Ssl().ERR_clear_error();
  if (code == 0) return what;
  char text[256] = {};
  Ssl().ERR_error_string_n(code, text, sizeof(text));
  return std::string(what) + ": " + text;
}

bool IsAddress(const std::string& name) {
  ASN1_OCTET_STRING* ip = Ssl().a2i_IPADDRESS(name.c_str());
  if (ip == nullptr) return false;
  Ssl().ASN1_OCTET_STRING_free(ip);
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
    if (ssl != nullptr) Ssl().SSL_free(ssl);
    if (context != nullptr) Ssl().SSL_CTX_free(context);
  }
};

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

bool TlsClient::Available() { return openssl::Load() != nullptr; }

bool TlsClient::Start(Socket& socket, const std::string& server_name) {
  state_ = std::make_unique<State>();
  error_.clear();
  unusable_trust_file_.clear();
  if (openssl::Load() == nullptr) {
    error_ = "no TLS library: " + openssl::LoadError();
    return false;
  }
  const Api& o = Ssl();
  o.ERR_clear_error();
  SSL_CTX* context = o.SSL_CTX_new(o.TLS_client_method());
  state_->context = context;
  if (context == nullptr || SocketBioMethod() == nullptr) {
    error_ = OpenSslError("no TLS context");
    return false;
  }
  o.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  o.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A peer that closes without the closing alert ends the stream like TCP
  // does; the answer's own length tells whether anything is missing.
  o.SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  o.SSL_CTX_ctrl(context, SSL_CTRL_MODE,
                 SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
  // Read whole runs of records per system call rather than header and body
  // apart.
  o.SSL_CTX_ctrl(context, SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
  o.SSL_CTX_set_default_read_buffer_len(context, 64u << 10);
  if (o.SSL_CTX_set_default_verify_paths(context) != 1) o.ERR_clear_error();
  const char* extra = std::getenv(kCaFileVariable);
  if (extra != nullptr && *extra != '\0' &&
      o.SSL_CTX_load_verify_locations(context, extra, nullptr) != 1) {
    error_ = OpenSslError((std::string("trust file ") + extra + " unreadable").c_str());
    unusable_trust_file_ = extra;
    return false;
  }
  SSL* ssl = o.SSL_new(context);
  state_->ssl = ssl;
  BIO* bio = ssl == nullptr ? nullptr : o.BIO_new(SocketBioMethod());
  if (bio == nullptr) {
    error_ = OpenSslError("no TLS session");
    return false;
  }
  o.BIO_set_data(bio, &socket);
  o.SSL_set_bio(ssl, bio, bio);
  bool named = false;
  if (IsAddress(server_name)) {
    named = o.X509_VERIFY_PARAM_set1_ip_asc(o.SSL_get0_param(ssl), server_name.c_str()) == 1;
  } else {
    // What SSL_set_tlsext_host_name does.
    named = o.SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char*>(server_name.c_str())) == 1 &&
            o.SSL_set1_host(ssl, server_name.c_str()) == 1;
  }
  // A name is proved by the certificate's subject alternative names only
  // (never its subject's common name), and a wildcard stands for a whole
  // label ("*.example.com", not "w*.example.com").
  o.SSL_set_hostflags(ssl,
                      X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (!named) {
    error_ = OpenSslError("server name not usable");
    return false;
  }
  o.SSL_set_connect_state(ssl);
  return true;
}

IoResult::Status TlsClient::Handshake() {
  if (!state_ || state_->ssl == nullptr) return IoResult::kError;
  std::lock_guard<std::mutex> guard(state_->lock);
  int result = Ssl().SSL_do_handshake(state_->ssl);
  if (result == 1) return IoResult::kOk;
  int code = Ssl().SSL_get_error(state_->ssl, result);
  if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
    state_->wants_write = code == SSL_ERROR_WANT_WRITE;
    return IoResult::kWouldBlock;
  }
  long verify = Ssl().SSL_get_verify_result(state_->ssl);
  if (verify != X509_V_OK) {
    Ssl().ERR_clear_error();
    error_ = std::string("certificate refused: ") + Ssl().X509_verify_cert_error_string(verify);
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
  int result = Ssl().SSL_write_ex(state_->ssl, data, size, &written);
  if (result == 1) {
    out.status = IoResult::kOk;
    out.bytes = written;
    return out;
  }
  int code = Ssl().SSL_get_error(state_->ssl, result);
  Ssl().ERR_clear_error();
  bool retry = code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE;
  out.status = retry ? IoResult::kWouldBlock : IoResult::kError;
  return out;
}

IoResult TlsClient::Receive(void* buffer, size_t size) {
  IoResult out;
  if (!state_ || state_->ssl == nullptr) return out;
  std::lock_guard<std::mutex> guard(state_->lock);
  size_t read = 0;
  int result = Ssl().SSL_read_ex(state_->ssl, buffer, size, &read);
  state_->starved = result != 1;
  if (result == 1) {
    out.status = IoResult::kOk;
    out.bytes = read;
    return out;
  }
  int code = Ssl().SSL_get_error(state_->ssl, result);
  Ssl().ERR_clear_error();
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
  return !state_->starved && Ssl().SSL_has_pending(state_->ssl) == 1;
}

void TlsClient::Shutdown() {
  if (!state_ || state_->ssl == nullptr) return;
  std::lock_guard<std::mutex> guard(state_->lock);
  if (Ssl().SSL_is_init_finished(state_->ssl)) Ssl().SSL_shutdown(state_->ssl);
  Ssl().ERR_clear_error();
}

}  // namespace platform
