// Detached file signatures on every system: the record, the role-bound
// message, the check against trusted keys and the signing.
#include "platform/file_signature.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/signature_record.h"

namespace platform {
namespace {

// SHA-512 of a whole file, read in pieces; false when it can't be read.
bool HashWholeFile(const std::string& path, Sha512Digest* digest) {
  File file = OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  return size >= 0 && HashFilePrefix(file, static_cast<uint64_t>(size), nullptr, digest);
}

std::string FileMessage(uint32_t version, const SignatureScope& scope, const Sha512Digest& digest) {
  if (version == kFileSignatureLegacyVersion) return SignedMessage({kFileSignatureDomain}, digest);
  const std::string_view nul("\0", 1);
  return SignedMessage({kFileSignatureDomainV2, nul, scope.role, nul, scope.channel, nul}, digest);
}

// Reads a .sig of exactly one record (anything longer isn't one).
bool ReadRecord(const std::string& sig_path, FileSignature* signature) {
  File file = OpenFile(sig_path, Access::kRead, Disposition::kOpenExisting);
  if (!file.valid() || file.Size() != static_cast<int64_t>(kFileSignatureSize)) return false;
  uint8_t bytes[kFileSignatureSize];
  return file.Read(bytes, sizeof bytes) == static_cast<int64_t>(sizeof bytes) &&
         ParseFileSignature(bytes, sizeof bytes, signature);
}

}  // namespace

bool ParseFileSignature(const uint8_t* bytes, size_t size, FileSignature* out) {
  SignatureRecord record;
  if (size != kFileSignatureSize ||
      !ParseSignatureRecord(bytes, kFileSignatureMagic, kFileSignatureLegacyVersion,
                            kFileSignatureVersion, &record)) {
    return false;
  }
  out->key = record.key;
  out->signature = record.signature;
  out->version = record.version;
  return true;
}

SignatureState VerifySignedFile(const std::string& path, const std::string& sig_path,
                                const SignatureScope& scope, PublicKey* signer, bool* legacy) {
  FileSignature signature;
  if (!ReadRecord(sig_path, &signature)) return SignatureState::kUnsigned;
  if (signer) *signer = signature.key;
  if (legacy) *legacy = signature.version == kFileSignatureLegacyVersion;
  Sha512Digest digest{};
  if (!HashWholeFile(path, &digest)) return SignatureState::kUnreadable;
  // A legacy record can't say which channel it was meant for.
  if (signature.version == kFileSignatureLegacyVersion && !scope.channel.empty()) {
    return SignatureState::kInvalid;
  }
  std::string message = FileMessage(signature.version, scope, digest);
  return Ed25519Verify(signature.key, signature.signature,
                       reinterpret_cast<const uint8_t*>(message.data()), message.size())
             ? SignatureState::kValid
             : SignatureState::kInvalid;
}

bool FileSignedByTrustedKey(const std::string& path, const std::string& sig_path,
                            const SignatureScope& scope, const std::vector<PublicKey>& trusted) {
  PublicKey signer{};
  return VerifySignedFile(path, sig_path, scope, &signer) == SignatureState::kValid &&
         std::find(trusted.begin(), trusted.end(), signer) != trusted.end();
}

bool SignFile(const std::string& path, const std::string& key_path, const SignatureScope& scope,
              PublicKey* public_key, std::string* error) {
  SigningSeed seed;
  if (!LoadSigningKey(key_path, &seed, error)) return false;
  Sha512Digest digest{};
  if (!HashWholeFile(path, &digest)) {
    *error = "can't read " + path + ": " + ErrorText(LastError());
    return false;
  }
  SignatureRecord record;
  record.version = scope.role.empty() ? kFileSignatureLegacyVersion : kFileSignatureVersion;
  std::string message = FileMessage(record.version, scope, digest);
  if (!Ed25519PublicKey(seed.bytes, &record.key) ||
      !Ed25519Sign(seed.bytes, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                   &record.signature)) {
    *error = "signing failed";
    return false;
  }
  *public_key = record.key;
  uint8_t bytes[kFileSignatureSize];
  BuildSignatureRecord(record, kFileSignatureMagic, bytes);
  std::string sig_path = path + ".sig";
  if (!ReplaceFileAtomically(sig_path, bytes, sizeof bytes, 0644)) {
    *error = "can't write " + sig_path + ": " + ErrorText(LastError());
    return false;
  }
  return true;
}

std::string PublicKeyHex(const PublicKey& key) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(key.size() * 2);
  for (uint8_t byte : key) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

bool ParsePublicKeyHex(std::string_view text, PublicKey* key) {
  if (text.size() != key->size() * 2) return false;
  PublicKey parsed{};
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    int value = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (value < 0) return false;
    parsed[i / 2] = static_cast<uint8_t>(parsed[i / 2] << 4 | value);
  }
  *key = parsed;
  return true;
}

}  // namespace platform
