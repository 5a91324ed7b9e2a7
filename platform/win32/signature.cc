// Program signatures on Windows: the platform's code signature (Authenticode).
// A program passes when WinVerifyTrust accepts its embedded signature and its
// signer certificate is the signer certificate of the reference program,
// compared byte for byte (not by name). The "signer" that the interface
// reports is the SHA-256 of that certificate. Program keys and signing belong
// to the platform's own signing tools on Windows; launcher-tool refuses them
// here (data files are signed with Ed25519 on every system:
// file_signature.h).
#include "platform/signature.h"

#include <cerrno>
#include <vector>

#include "platform/debug.h"
#include "platform/process.h"
#include "platform/win32/win32_util.h"

// After <windows.h>, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace platform {
namespace {

constexpr char kNoKeySigning[] =
    "signing with a key file is not available in the Windows build: sign programs with "
    "Authenticode (for example osslsigncode) with the launcher's own certificate";

// WinVerifyTrust on the embedded signature of `path`, without any user
// interface or revocation look-up. Under Wine the certificate chain of a
// self-signed test certificate can't be judged (Wine accepts it), so there
// only the signature's integrity and the signer comparison below are tested;
// on Windows the chain must lead to a root the machine trusts.
LONG VerifyTrust(const std::wstring& path) {
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

// The encoded signer certificate of the embedded signature, or empty.
std::vector<uint8_t> SignerCertificate(const std::wstring& path) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  std::vector<uint8_t> encoded;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(),
                        CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY,
                        0, nullptr, nullptr, nullptr, &store, &message, nullptr)) {
    return encoded;
  }
  DWORD size = 0;
  if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size) && size > 0) {
    std::vector<uint8_t> buffer(size);
    if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
      auto* signer = reinterpret_cast<CMSG_SIGNER_INFO*>(buffer.data());
      CERT_INFO wanted = {};
      wanted.Issuer = signer->Issuer;
      wanted.SerialNumber = signer->SerialNumber;
      PCCERT_CONTEXT cert =
          CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                     CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
      if (cert) {
        encoded.assign(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
        CertFreeCertificateContext(cert);
      }
    }
  }
  CryptMsgClose(message);
  CertCloseStore(store, 0);
  return encoded;
}

bool Sha256(const std::vector<uint8_t>& bytes, PublicKey* digest) {
  DWORD size = static_cast<DWORD>(digest->size());
  return CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, bytes.data(),
                               static_cast<DWORD>(bytes.size()), digest->data(), &size) &&
         size == digest->size();
}

}  // namespace

SignatureState VerifyProgramFile(const std::string& path, PublicKey* signer) {
  std::wstring native = win32::NativePath(path);
  if (GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES) {
    win32::SetErrnoFromLastError();
    return SignatureState::kUnreadable;
  }
  LONG status = VerifyTrust(native);
  if (status == TRUST_E_NOSIGNATURE || status == TRUST_E_SUBJECT_FORM_UNKNOWN ||
      status == TRUST_E_PROVIDER_UNKNOWN) {
    return SignatureState::kUnsigned;
  }
  std::vector<uint8_t> cert = SignerCertificate(native);
  if (signer) {
    signer->fill(0);
    if (!cert.empty()) Sha256(cert, signer);
  }
  if (status != ERROR_SUCCESS || cert.empty()) return SignatureState::kInvalid;
  return SignatureState::kValid;
}

bool SignedBySameSigner(const std::string& candidate, const std::string& reference) {
  PublicKey reference_signer{};
  PublicKey candidate_signer{};
  if (VerifyProgramFile(reference, &reference_signer) != SignatureState::kValid) return false;
  if (VerifyProgramFile(candidate, &candidate_signer) != SignatureState::kValid) return false;
  return candidate_signer == reference_signer;
}

bool AcceptDownloadedProgram(const std::string& candidate) {
  std::string own = OwnProgramPath();
  return !own.empty() && SignedBySameSigner(candidate, own);
}

bool ProgramSignedByTrustedSigner(const std::string& candidate, const std::string& reference,
                                  const std::vector<PublicKey>&) {
  return SignedBySameSigner(candidate, reference);
}

// An Authenticode signer is a certificate, not an Ed25519 key: the keys
// that file signatures must match come from the configuration block.
bool ProgramsCarryKeyTrailer() { return false; }

bool ProgramSignerKey(const std::string&, PublicKey*) { return false; }

bool GenerateSigningKey(const std::string&, PublicKey*, std::string* error) {
  errno = ENOSYS;
  *error = kNoKeySigning;
  return false;
}

bool SignProgramFile(const std::string&, const std::string&, PublicKey*, std::string* error) {
  errno = ENOSYS;
  *error = kNoKeySigning;
  return false;
}

// Authenticode keeps its signature inside the program's own table, so
// nothing appended after signing can bury it.
int64_t FindBuriedTrailer(const std::string&) { return -1; }

}  // namespace platform
