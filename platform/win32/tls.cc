// TLS client sessions on the system's Schannel (SSPI). Schannel only turns
// tokens and records into other tokens and records; this file moves them
// through platform::Socket, so the socket keeps its one place where system
// calls are made. The server's certificate is checked here, not by
// Schannel (tls_trust.cc); a lock serialises the calls on the session
// between the sending and the receiving thread.
#include "platform/tls.h"

// Order matters: Winsock before windows.h, and UNICODE_STRING (subauth.h)
// before the newer credential structures of schannel.h.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <security.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32/tls_trust.h"
#include "platform/win32/win32_util.h"

namespace platform {
namespace {

using win32::CertStore;

// A record: a 5-byte header (type, version, length of what follows), then
// at most 16 KiB of data and 2 KiB of overhead.
constexpr size_t kRecordHeaderBytes = 5;
constexpr size_t kMaxRecordBytes = kRecordHeaderBytes + 16384 + 2048;
// One socket read asks for this much, so that a download over TLS makes no
// more socket calls than a plain one (whose pieces are as large); a read
// starts after the partial record that the last one left.
constexpr size_t kReadBytes = 1u << 20;
constexpr size_t kInCapacity = kReadBytes + kMaxRecordBytes;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

std::string Hex(SECURITY_STATUS code) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  return text;
}

// Client credentials that allow TLS 1.2 and later and leave the
// certificate check to us. The newer form is tried first (it brings TLS 1.3
// where the system has it); systems that don't know it get the older one,
// limited to TLS 1.2.
SECURITY_STATUS AcquireCredentials(CredHandle* credentials) {
  TimeStamp expiry{};
  const DWORD flags =
      SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
  TLS_PARAMETERS parameters{};
  parameters.grbitDisabledProtocols =
      static_cast<DWORD>(~(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT));
  SCH_CREDENTIALS modern{};
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = flags;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &parameters;
  SECURITY_STATUS status =
      AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                nullptr, &modern, nullptr, nullptr, credentials, &expiry);
  if (status == SEC_E_OK) return status;
  SCHANNEL_CRED older{};
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.dwFlags = flags;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  return AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                   SECPKG_CRED_OUTBOUND, nullptr, &older, nullptr, nullptr,
                                   credentials, &expiry);
}

// Hands the output token of a context call to `out` and frees it.
void TakeToken(SecBuffer& token, std::string* out) {
  if (token.pvBuffer == nullptr) return;
  out->append(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
  FreeContextBuffer(token.pvBuffer);
  token.pvBuffer = nullptr;
}

}  // namespace

struct TlsClient::State {
  Socket* socket = nullptr;
  std::string name;
  std::wstring target;  // the SNI name; empty for an address
  CertStore extra;      // the trust file's certificates, or null
  CredHandle credentials{};
  CtxtHandle context{};
  bool have_credentials = false;
  bool have_context = false;
  bool negotiated = false;   // the handshake's messages are done
  bool established = false;  // and the server's certificate passed
  bool closed = false;
  bool wants_write = false;
  SecPkgContext_StreamSizes sizes{};
  // Bytes from the socket that Schannel hasn't used yet: `in_length` of
  // them from `in_start` (records are used where they lie, and what is left
  // moves to the front only before the next read).
  std::vector<char> in = std::vector<char>(kInCapacity);
  size_t in_start = 0;
  size_t in_length = 0;
  // Bytes for the socket: handshake tokens, or the record of the last
  // accepted Send (`out_accepted` plain bytes) not yet wholly sent.
  std::string out;
  size_t out_sent = 0;
  size_t out_accepted = 0;
  // Decrypted bytes not yet handed out.
  std::string plain;
  size_t plain_taken = 0;
  mutable std::mutex lock;

  ~State() {
    if (have_context) DeleteSecurityContext(&context);
    if (have_credentials) FreeCredentialsHandle(&credentials);
  }

  // Sends what `out` holds. kOk when all of it is gone.
  IoResult::Status Flush();
  // Reads what the socket has into `in`.
  IoResult::Status Fill();
  // One call of the handshake with what `in` holds.
  SECURITY_STATUS Step();
  // Moves what `in` holds to its front.
  void Compact();
  // True when `in` starts with a whole record, by its header's length: a
  // partial one isn't handed to Schannel, which would only ask for more.
  bool HasWholeRecord() const;
  // Decrypts the first record of `in`: up to `room` bytes of its data go to
  // `to` (`*produced` counts them), the rest to `plain`.
  SECURITY_STATUS DecryptOne(char* to, size_t room, size_t* produced);
  // Feeds what the server sent after a handshake message in the middle of
  // the session (a new ticket, a key update) back to the context.
  bool Renegotiate();
};

IoResult::Status TlsClient::State::Flush() {
  while (out_sent < out.size()) {
    IoResult r = socket->Send(out.data() + out_sent, out.size() - out_sent);
    if (r.status != IoResult::kOk) return r.status;
    out_sent += r.bytes;
  }
  out.clear();
  out_sent = 0;
  return IoResult::kOk;
}

void TlsClient::State::Compact() {
  if (in_start == 0) return;
  memmove(in.data(), in.data() + in_start, in_length);
  in_start = 0;
}

bool TlsClient::State::HasWholeRecord() const {
  if (in_length < kRecordHeaderBytes) return false;
  const auto* header = reinterpret_cast<const unsigned char*>(in.data() + in_start);
  size_t length = (static_cast<size_t>(header[3]) << 8) | header[4];
  return in_length >= kRecordHeaderBytes + length;
}

IoResult::Status TlsClient::State::Fill() {
  Compact();
  if (in_length == in.size()) return IoResult::kError;  // no record is this long
  IoResult r = socket->Receive(in.data() + in_length, in.size() - in_length);
  if (r.status == IoResult::kOk) in_length += r.bytes;
  return r.status;
}

SECURITY_STATUS TlsClient::State::Step() {
  Compact();
  SecBuffer in_buffers[2] = {{static_cast<unsigned long>(in_length), SECBUFFER_TOKEN, in.data()},
                             {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc in_desc = {SECBUFFER_VERSION, 2, in_buffers};
  SecBuffer out_buffer = {0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc out_desc = {SECBUFFER_VERSION, 1, &out_buffer};
  ULONG attributes = 0;
  bool first = !have_context;
  SECURITY_STATUS status = InitializeSecurityContextW(
      &credentials, first ? nullptr : &context,
      target.empty() ? nullptr : const_cast<wchar_t*>(target.c_str()), kContextFlags, 0, 0,
      first ? nullptr : &in_desc, 0, &context, &out_desc, &attributes, nullptr);
  if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) have_context = true;
  if (status == SEC_E_INCOMPLETE_MESSAGE) {
    if (out_buffer.pvBuffer != nullptr) FreeContextBuffer(out_buffer.pvBuffer);
    return status;
  }
  if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
    TakeToken(out_buffer, &out);
  } else if (out_buffer.pvBuffer != nullptr) {
    FreeContextBuffer(out_buffer.pvBuffer);
  }
  if (first) return status;
  // What the call didn't use stays for the next one (or is the first
  // record of the session).
  if (in_buffers[1].BufferType == SECBUFFER_EXTRA && in_buffers[1].cbBuffer <= in_length) {
    memmove(in.data(), in.data() + in_length - in_buffers[1].cbBuffer, in_buffers[1].cbBuffer);
    in_length = in_buffers[1].cbBuffer;
  } else if (status != SEC_E_INCOMPLETE_MESSAGE) {
    in_length = 0;
  }
  return status;
}

SECURITY_STATUS TlsClient::State::DecryptOne(char* to, size_t room, size_t* produced) {
  char* record = in.data() + in_start;
  SecBuffer buffers[4] = {{static_cast<unsigned long>(in_length), SECBUFFER_DATA, record},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr},
                          {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
  SECURITY_STATUS status = DecryptMessage(&context, &desc, 0, nullptr);
  if (status == SEC_E_INCOMPLETE_MESSAGE) return status;
  size_t extra_length = 0;
  for (const SecBuffer& b : buffers) {
    if (b.BufferType == SECBUFFER_DATA && status == SEC_E_OK) {
      // The data lies inside `in`: it is copied out before `in` is reused.
      const char* data = static_cast<const char*>(b.pvBuffer);
      size_t direct = std::min<size_t>(room, b.cbBuffer);
      memcpy(to, data, direct);
      *produced += direct;
      plain.append(data + direct, b.cbBuffer - direct);
    } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer <= in_length) {
      extra_length = b.cbBuffer;
    }
  }
  in_start = extra_length == 0 ? 0 : in_start + in_length - extra_length;
  in_length = extra_length;
  if (status == SEC_I_RENEGOTIATE) return Renegotiate() ? SEC_E_OK : status;
  return status;
}

bool TlsClient::State::Renegotiate() {
  SECURITY_STATUS status = Step();
  // Whatever the context answers must go out now; the session can't wait
  // for it.
  return (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) && Flush() == IoResult::kOk;
}

TlsClient::TlsClient() = default;
TlsClient::~TlsClient() = default;

bool TlsClient::Available() { return true; }

bool TlsClient::Start(Socket& socket, const std::string& server_name) {
  state_ = std::make_unique<State>();
  error_.clear();
  unusable_trust_file_.clear();
  State& s = *state_;
  s.socket = &socket;
  s.name = server_name;
  // Addresses are not sent as names (SNI carries host names only).
  if (!IsNumericAddress(server_name)) s.target = win32::Widen(server_name);
  const wchar_t* extra = _wgetenv(win32::Widen(kCaFileVariable).c_str());
  if (extra != nullptr && *extra != L'\0') {
    std::string path = win32::Narrow(extra);
    s.extra = win32::LoadTrustFile(path, &error_);
    if (!s.extra) {
      unusable_trust_file_ = path;
      return false;
    }
  }
  SECURITY_STATUS status = AcquireCredentials(&s.credentials);
  if (status != SEC_E_OK) {
    error_ = "no TLS credentials: " + Hex(status);
    return false;
  }
  s.have_credentials = true;
  return true;
}

IoResult::Status TlsClient::Handshake() {
  if (!state_ || !state_->have_credentials) return IoResult::kError;
  State& s = *state_;
  std::lock_guard<std::mutex> guard(s.lock);
  while (true) {
    IoResult::Status sent = s.Flush();
    if (sent == IoResult::kWouldBlock) {
      s.wants_write = true;
      return sent;
    }
    if (sent != IoResult::kOk) {
      error_ = "the connection failed during the TLS handshake";
      return IoResult::kError;
    }
    if (s.negotiated) break;
    SECURITY_STATUS status = SEC_E_INCOMPLETE_MESSAGE;
    if (!s.have_context || s.in_length > 0) status = s.Step();
    if (status == SEC_E_OK) {
      s.negotiated = true;
      continue;  // the last token may still have to go out
    }
    if (status == SEC_I_CONTINUE_NEEDED) continue;
    if (status != SEC_E_INCOMPLETE_MESSAGE) {
      error_ = "TLS handshake failed: " + Hex(status);
      return IoResult::kError;
    }
    IoResult::Status read = s.Fill();
    if (read == IoResult::kWouldBlock) {
      s.wants_write = false;
      return read;
    }
    if (read != IoResult::kOk) {
      error_ = "the server ended the connection during the TLS handshake";
      return IoResult::kError;
    }
  }
  PCCERT_CONTEXT leaf = nullptr;
  SECURITY_STATUS status =
      QueryContextAttributesW(&s.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &leaf);
  if (status != SEC_E_OK || leaf == nullptr) {
    error_ = "certificate refused: the server sent none";
    return IoResult::kError;
  }
  bool trusted =
      win32::CheckServerCertificate(leaf, static_cast<HCERTSTORE>(s.extra.get()), s.name, &error_);
  CertFreeCertificateContext(leaf);
  if (!trusted) return IoResult::kError;
  status = QueryContextAttributesW(&s.context, SECPKG_ATTR_STREAM_SIZES, &s.sizes);
  if (status != SEC_E_OK) {
    error_ = "TLS session unusable: " + Hex(status);
    return IoResult::kError;
  }
  s.established = true;
  return IoResult::kOk;
}

bool TlsClient::wants_write() const { return state_ && state_->wants_write; }

// A record is accepted whole or not at all, as a socket would take a short
// write: its plain bytes count as sent only once every byte of the record
// has gone out, and a caller told kWouldBlock offers the same bytes again.
IoResult TlsClient::Send(const void* data, size_t size) {
  IoResult result;
  if (!state_ || !state_->established || state_->closed) return result;
  State& s = *state_;
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.out.empty()) {
    size_t take = std::min<size_t>(size, s.sizes.cbMaximumMessage);
    s.out.resize(s.sizes.cbHeader + take + s.sizes.cbTrailer);
    char* record = s.out.data();
    memcpy(record + s.sizes.cbHeader, data, take);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record},
        {static_cast<unsigned long>(take), SECBUFFER_DATA, record + s.sizes.cbHeader},
        {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + s.sizes.cbHeader + take},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&s.context, 0, &desc, 0) != SEC_E_OK) {
      s.out.clear();
      return result;
    }
    s.out.resize(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    s.out_sent = 0;
    s.out_accepted = take;
  }
  result.status = s.Flush();
  if (result.status == IoResult::kOk) result.bytes = s.out_accepted;
  return result;
}

IoResult TlsClient::Receive(void* buffer, size_t size) {
  IoResult result;
  if (!state_ || !state_->established) return result;
  State& s = *state_;
  std::lock_guard<std::mutex> guard(s.lock);
  char* to = static_cast<char*>(buffer);
  // First what earlier records left over, then records at hand straight
  // into the caller's buffer; the socket is read only when nothing at all
  // is there.
  size_t done = std::min(s.plain.size() - s.plain_taken, size);
  memcpy(to, s.plain.data() + s.plain_taken, done);
  s.plain_taken += done;
  if (s.plain_taken == s.plain.size()) {
    s.plain.clear();
    s.plain_taken = 0;
  }
  while (done < size && !s.closed) {
    if (s.HasWholeRecord()) {
      SECURITY_STATUS status = s.DecryptOne(to + done, size - done, &done);
      if (status == SEC_E_OK) continue;
      if (status == SEC_I_CONTEXT_EXPIRED) {
        s.closed = true;  // the server's closing alert
        break;
      }
      // A whole record that Schannel can't take is a broken session.
      result.status = IoResult::kError;
      return result;
    }
    if (done > 0) break;
    IoResult::Status read = s.Fill();
    if (read == IoResult::kOk) continue;
    if (read == IoResult::kClosed) {
      // Closed without the closing alert: the end of the stream, as TCP
      // ends it; the answer's own length tells whether anything is missing.
      s.closed = true;
      break;
    }
    result.status = read;
    return result;
  }
  result.status = done > 0 ? IoResult::kOk : IoResult::kClosed;
  result.bytes = done;
  return result;
}

bool TlsClient::HasPending() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> guard(state_->lock);
  const State& s = *state_;
  // Bytes of an incomplete record count as nothing: reading them again
  // before the socket brings more would spin.
  return s.plain.size() > s.plain_taken || s.HasWholeRecord();
}

void TlsClient::Shutdown() {
  if (!state_ || !state_->established) return;
  State& s = *state_;
  std::lock_guard<std::mutex> guard(s.lock);
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer control = {sizeof type, SECBUFFER_TOKEN, &type};
  SecBufferDesc control_desc = {SECBUFFER_VERSION, 1, &control};
  if (ApplyControlToken(&s.context, &control_desc) != SEC_E_OK) return;
  SecBuffer token = {0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc token_desc = {SECBUFFER_VERSION, 1, &token};
  ULONG attributes = 0;
  SECURITY_STATUS status = InitializeSecurityContextW(
      &s.credentials, &s.context, s.target.empty() ? nullptr : s.target.data(), kContextFlags, 0, 0,
      nullptr, 0, &s.context, &token_desc, &attributes, nullptr);
  // Best effort: a record that can't go out at once is dropped, after
  // whatever part of the last one is still waiting.
  if (status == SEC_E_OK) {
    if (s.Flush() == IoResult::kOk) TakeToken(token, &s.out);
    s.Flush();
  }
  if (token.pvBuffer != nullptr) FreeContextBuffer(token.pvBuffer);
  s.closed = true;
}

}  // namespace platform
