// The floor of bench/download-vs-curl's Windows round: the least a program
// can do to fetch one file over the system's TLS (Schannel) or over plain
// TCP. One blocking socket, 1 MiB reads, records decrypted where they lie
// and the leftover partial record moved once per read, the body written in
// 1 MiB pieces. No certificate check (a floor measures cost, not trust).
//   tls-minimal-win https|http HOST PORT PATH OUTFILE
// Exit status 0 when the whole body (its Content-Length) was written.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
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
#include <string>
#include <vector>

namespace {

constexpr size_t kReadBytes = 1u << 20;

struct Download {
  SOCKET socket = INVALID_SOCKET;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string header;
  bool header_done = false;
  long long body_left = -1;
  std::vector<char> out = std::vector<char>(kReadBytes);
  size_t out_length = 0;

  bool Flush() {
    DWORD written = 0;
    bool ok = out_length == 0 ||
              (WriteFile(file, out.data(), static_cast<DWORD>(out_length), &written, nullptr) &&
               written == out_length);
    out_length = 0;
    return ok;
  }
  // Takes bytes of the answer: the header first, then the body. False on
  // a write error or an answer without a length.
  bool Take(const char* data, size_t size) {
    if (!header_done) {
      header.append(data, size);
      size_t end = header.find("\r\n\r\n");
      if (end == std::string::npos) return true;
      header_done = true;
      size_t at = header.find("Content-Length: ");
      if (at == std::string::npos || at > end) return false;
      body_left = std::atoll(header.c_str() + at + 16);
      std::string rest = header.substr(end + 4);
      return Take(rest.data(), rest.size());
    }
    size_t take = size < static_cast<size_t>(body_left) ? size : static_cast<size_t>(body_left);
    body_left -= static_cast<long long>(take);
    while (take > 0) {
      size_t piece = std::min(take, out.size() - out_length);
      memcpy(out.data() + out_length, data, piece);
      out_length += piece;
      data += piece;
      take -= piece;
      if (out_length == out.size() && !Flush()) return false;
    }
    return true;
  }
  bool done() const { return header_done && body_left == 0; }
};

bool SendAll(SOCKET s, const char* data, size_t size) {
  while (size > 0) {
    int n = send(s, data, static_cast<int>(size), 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Handshake(SOCKET s, CredHandle* credentials, CtxtHandle* context, std::vector<char>& in,
               size_t* in_length) {
  const DWORD flags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                      ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
  bool first = true;
  for (;;) {
    SecBuffer in_buffers[2] = {{static_cast<unsigned long>(*in_length), SECBUFFER_TOKEN, in.data()},
                               {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_desc = {SECBUFFER_VERSION, 2, in_buffers};
    SecBuffer out_buffer = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc out_desc = {SECBUFFER_VERSION, 1, &out_buffer};
    ULONG attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextW(
        credentials, first ? nullptr : context, nullptr, flags, 0, 0, first ? nullptr : &in_desc, 0,
        context, &out_desc, &attributes, nullptr);
    if (status != SEC_E_INCOMPLETE_MESSAGE && out_buffer.pvBuffer != nullptr) {
      bool sent = SendAll(s, static_cast<char*>(out_buffer.pvBuffer), out_buffer.cbBuffer);
      FreeContextBuffer(out_buffer.pvBuffer);
      if (!sent) return false;
    }
    if (!first && status != SEC_E_INCOMPLETE_MESSAGE) {
      size_t extra = in_buffers[1].BufferType == SECBUFFER_EXTRA ? in_buffers[1].cbBuffer : 0;
      memmove(in.data(), in.data() + *in_length - extra, extra);
      *in_length = extra;
    }
    first = false;
    if (status == SEC_E_OK) return true;
    if (status != SEC_I_CONTINUE_NEEDED && status != SEC_E_INCOMPLETE_MESSAGE) return false;
    if (status == SEC_I_CONTINUE_NEEDED && *in_length > 0) continue;
    int n = recv(s, in.data() + *in_length, static_cast<int>(in.size() - *in_length), 0);
    if (n <= 0) return false;
    *in_length += static_cast<size_t>(n);
  }
}

bool FetchTls(Download& d, const std::string& request) {
  CredHandle credentials{};
  TimeStamp expiry{};
  SCHANNEL_CRED cred{};
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
  if (AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                nullptr, &cred, nullptr, nullptr, &credentials,
                                &expiry) != SEC_E_OK) {
    return false;
  }
  CtxtHandle context{};
  std::vector<char> in(kReadBytes + 64 * 1024);
  size_t in_length = 0;
  SecPkgContext_StreamSizes sizes{};
  if (!Handshake(d.socket, &credentials, &context, in, &in_length) ||
      QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK) {
    return false;
  }
  std::vector<char> record(sizes.cbHeader + request.size() + sizes.cbTrailer);
  memcpy(record.data() + sizes.cbHeader, request.data(), request.size());
  SecBuffer send_buffers[4] = {
      {sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
      {static_cast<unsigned long>(request.size()), SECBUFFER_DATA, record.data() + sizes.cbHeader},
      {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + request.size()},
      {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc send_desc = {SECBUFFER_VERSION, 4, send_buffers};
  if (EncryptMessage(&context, 0, &send_desc, 0) != SEC_E_OK ||
      !SendAll(d.socket, record.data(),
               send_buffers[0].cbBuffer + send_buffers[1].cbBuffer + send_buffers[2].cbBuffer)) {
    return false;
  }
  while (!d.done()) {
    size_t at = 0;
    while (at < in_length && !d.done()) {
      SecBuffer buffers[4] = {
          {static_cast<unsigned long>(in_length - at), SECBUFFER_DATA, in.data() + at},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
      SECURITY_STATUS status = DecryptMessage(&context, &desc, 0, nullptr);
      if (status == SEC_E_INCOMPLETE_MESSAGE) break;
      if (status != SEC_E_OK) return false;
      size_t extra = 0;
      for (const SecBuffer& b : buffers) {
        if (b.BufferType == SECBUFFER_DATA && !d.Take(static_cast<char*>(b.pvBuffer), b.cbBuffer))
          return false;
        if (b.BufferType == SECBUFFER_EXTRA) extra = b.cbBuffer;
      }
      at = in_length - extra;
    }
    memmove(in.data(), in.data() + at, in_length - at);
    in_length -= at;
    if (d.done()) break;
    int n = recv(d.socket, in.data() + in_length, static_cast<int>(in.size() - in_length), 0);
    if (n <= 0) return false;
    in_length += static_cast<size_t>(n);
  }
  DeleteSecurityContext(&context);
  FreeCredentialsHandle(&credentials);
  return true;
}

bool FetchPlain(Download& d, const std::string& request) {
  if (!SendAll(d.socket, request.data(), request.size())) return false;
  std::vector<char> in(kReadBytes);
  while (!d.done()) {
    int n = recv(d.socket, in.data(), static_cast<int>(in.size()), 0);
    if (n <= 0 || !d.Take(in.data(), static_cast<size_t>(n))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: tls-minimal-win https|http HOST PORT PATH OUTFILE\n", stderr);
    return 2;
  }
  bool tls = std::strcmp(argv[1], "https") == 0;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  Download d;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(argv[2], argv[3], &hints, &found) != 0) return 1;
  d.socket = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  bool connected = d.socket != INVALID_SOCKET &&
                   connect(d.socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
  freeaddrinfo(found);
  if (!connected) return 1;
  d.file = CreateFileA(argv[5], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  if (d.file == INVALID_HANDLE_VALUE) return 1;
  std::string request = std::string("GET ") + argv[4] + " HTTP/1.1\r\nHost: " + argv[2] + ":" +
                        argv[3] + "\r\nConnection: close\r\n\r\n";
  bool ok = tls ? FetchTls(d, request) : FetchPlain(d, request);
  ok = d.Flush() && ok && d.done();
  CloseHandle(d.file);
  closesocket(d.socket);
  if (!ok) std::fputs("tls-minimal-win: the download failed\n", stderr);
  return ok ? 0 : 1;
}
