// The server certificate check of the Windows TLS sessions: the chain to the
// system's trust store or to an authority of the extra trust file, and the
// name that was asked for. Used by tls.cc only.
#pragma once

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <memory>
#include <string>

namespace platform::win32 {

struct CertStoreCloser {
  void operator()(void* store) const;
};
// An open certificate store, closed on destruction.
using CertStore = std::unique_ptr<void, CertStoreCloser>;

// Reads every PEM certificate of `path` (UTF-8) into a new in-memory store.
// Null, and `error` set, when the file can't be read or holds no
// certificate.
CertStore LoadTrustFile(const std::string& path, std::string* error);

// Checks the server's certificate `leaf` (its session's store holds the
// intermediates the server sent) for `server_name`, a host name or a
// numeric IPv4 or IPv6 address. It passes when its chain, built for server
// authentication, is trusted by the system's store, or when `extra` (may be
// null) holds the chain's last certificate and an untrusted root is the
// chain's only fault; and when the certificate names `server_name` (a DNS
// name through the system's SSL policy, an address among its IP entries).
// Expired, incomplete and otherwise faulty chains fail. False with `why`
// set when it doesn't pass.
bool CheckServerCertificate(PCCERT_CONTEXT leaf, HCERTSTORE extra, const std::string& server_name,
                            std::string* why);

}  // namespace platform::win32
