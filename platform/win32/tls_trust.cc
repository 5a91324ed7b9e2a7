// The server certificate check for Schannel sessions. The sessions are made
// with manual validation, so this is the only place where a server's
// identity is accepted. An extra authority can't be made the chain
// engine's only root everywhere, so the chain is built with it as an extra
// store and then required to end in it with nothing wrong but the root's
// trust; only then is the SSL policy told to overlook the unknown root.
#include "platform/win32/tls_trust.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/win32/win32_util.h"

namespace platform::win32 {
namespace {

// The SSL policy's flag that overlooks an untrusted root (the value
// wininet.h gives it, which this file doesn't include).
constexpr DWORD kIgnoreUnknownAuthority = 0x00000100;

struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

std::string Hex(DWORD code) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  return text;
}

std::string PolicyFault(DWORD code) {
  switch (code) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
      return "issued by an unknown authority";
    case static_cast<DWORD>(CERT_E_EXPIRED):
      return "expired or not yet valid";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return "issued for another name";
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
      return "not made for servers";
    case static_cast<DWORD>(CERT_E_REVOKED):
      return "revoked";
    default:
      return "refused by the system's policy (" + Hex(code) + ")";
  }
}

// What the chain's own error bits say, for a chain the policy let pass.
std::string ChainFault(DWORD bits) {
  if (bits & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT)) {
    return "issued by an unknown authority";
  }
  if (bits & CERT_TRUST_IS_NOT_TIME_VALID) return "expired or not yet valid";
  return "its chain is faulty (" + Hex(bits) + ")";
}

// The SSL policy's verdict on `chain`: 0 when it passes. `name` null skips
// the name check.
DWORD SslPolicy(const CERT_CHAIN_CONTEXT* chain, const wchar_t* name, DWORD ignore) {
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = ignore;
  ssl.pwszServerName = const_cast<wchar_t*>(name);
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status)) {
    return GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(CERT_E_CHAINING);
  }
  return status.dwError;
}

Chain BuildChain(PCCERT_CONTEXT leaf, HCERTSTORE extra) {
  CertStore all(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!all) return nullptr;
  if (leaf->hCertStore != nullptr) CertAddStoreToCollection(all.get(), leaf->hCertStore, 0, 0);
  if (extra != nullptr) CertAddStoreToCollection(all.get(), extra, 0, 0);
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {server_auth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* chain = nullptr;
  if (!CertGetCertificateChain(nullptr, leaf, nullptr, static_cast<HCERTSTORE>(all.get()), &para, 0,
                               nullptr, &chain)) {
    return nullptr;
  }
  return Chain(chain);
}

bool StoreHolds(HCERTSTORE store, PCCERT_CONTEXT cert) {
  PCCERT_CONTEXT c = nullptr;
  while ((c = CertEnumCertificatesInStore(store, c)) != nullptr) {
    if (c->cbCertEncoded == cert->cbCertEncoded &&
        memcmp(c->pbCertEncoded, cert->pbCertEncoded, cert->cbCertEncoded) == 0) {
      CertFreeCertificateContext(c);
      return true;
    }
  }
  return false;
}

// A whole chain that ends in a certificate of `extra`, whose root the
// system's store therefore doesn't vouch for. Its other faults are the
// caller's to check.
bool EndsInExtraAuthority(const CERT_CHAIN_CONTEXT* chain, HCERTSTORE extra) {
  if (extra == nullptr || chain->cChain != 1) return false;
  if (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN) return false;
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  if (simple->cElement == 0) return false;
  return StoreHolds(extra, simple->rgpElement[simple->cElement - 1]->pCertContext);
}

// The address `text` as its bytes (4 or 16); empty when it is none.
std::string AddressBytes(const std::string& text) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
  }
  return {};
}

// Calls `visit` with each subject alternative name of the certificate until
// it returns true; true then, false when none did (or there are none).
template <typename Visit>
bool AnyAltName(PCCERT_CONTEXT leaf, Visit visit) {
  const CERT_INFO* info = leaf->pCertInfo;
  PCERT_EXTENSION ext =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (ext == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                           ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) found = visit(names->rgAltEntry[i]);
  LocalFree(names);
  return found;
}

// True when the certificate names its server among its alternative names
// (a DNS name or an address): the subject's common name alone proves
// nothing, as on the other systems.
bool HasServerAltName(PCCERT_CONTEXT leaf) {
  return AnyAltName(leaf, [](const CERT_ALT_NAME_ENTRY& e) {
    return e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME ||
           e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS;
  });
}

// True when the certificate's alternative names list the address `wanted`
// (its bytes).
bool NamesAddress(PCCERT_CONTEXT leaf, const std::string& wanted) {
  return AnyAltName(leaf, [&](const CERT_ALT_NAME_ENTRY& e) {
    return e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == wanted.size() &&
           memcmp(e.IPAddress.pbData, wanted.data(), wanted.size()) == 0;
  });
}

}  // namespace

void CertStoreCloser::operator()(void* store) const {
  CertCloseStore(static_cast<HCERTSTORE>(store), 0);
}

CertStore LoadTrustFile(const std::string& path, std::string* error) {
  std::ifstream in(std::filesystem::path(NativePath(path)), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CertStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  for (size_t at = text.find(kBegin); store && at != std::string::npos;
       at = text.find(kBegin, at + 1)) {
    size_t end = text.find(kEnd, at);
    if (end == std::string::npos) break;
    std::string block = text.substr(at, end + kEnd.size() - at);
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                             CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
        CertAddEncodedCertificateToStore(static_cast<HCERTSTORE>(store.get()), X509_ASN_ENCODING,
                                         der.data(), size, CERT_STORE_ADD_ALWAYS, nullptr)) {
      ++added;
    }
  }
  if (added == 0) {
    *error = "trust file " + path + " unreadable or without a certificate";
    return nullptr;
  }
  return store;
}

bool CheckServerCertificate(PCCERT_CONTEXT leaf, HCERTSTORE extra, const std::string& server_name,
                            std::string* why) {
  Chain chain = BuildChain(leaf, extra);
  if (!chain) {
    *why = "certificate refused: no chain could be built (" + Hex(GetLastError()) + ")";
    return false;
  }
  std::string address = AddressBytes(server_name);
  std::wstring wide = Widen(server_name);
  // The policy matches DNS names; addresses are compared below.
  const wchar_t* name = address.empty() ? wide.c_str() : nullptr;
  bool extra_authority = EndsInExtraAuthority(chain.get(), extra);
  DWORD verdict = SslPolicy(chain.get(), name, extra_authority ? kIgnoreUnknownAuthority : 0);
  if (verdict != 0) {
    *why = "certificate refused: " + PolicyFault(verdict);
    return false;
  }
  // Some policies let a chain that reaches no authority at all pass; the
  // chain's own verdict must be clean too (but for the extra authority's
  // root).
  DWORD bits = chain->TrustStatus.dwErrorStatus;
  if (extra_authority) bits &= ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
  if (bits != CERT_TRUST_NO_ERROR) {
    *why = "certificate refused: " + ChainFault(bits);
    return false;
  }
  if (!HasServerAltName(leaf)) {
    *why = "certificate refused: it names no server among its alternative names";
    return false;
  }
  if (!address.empty() && !NamesAddress(leaf, address)) {
    *why = "certificate refused: " + PolicyFault(static_cast<DWORD>(CERT_E_CN_NO_MATCH));
    return false;
  }
  return true;
}

}  // namespace platform::win32
