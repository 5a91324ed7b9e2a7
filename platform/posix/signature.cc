// Program and file signatures on POSIX with OpenSSL 3: Ed25519 over a domain
// text and the SHA-512 of the signed bytes (Ed25519 signs one whole message,
// so large files are hashed in pieces first), in a trailer or a FILE.sig.
#include "platform/signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/posix/openssl_api.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr size_t kPieceBytes = 1 << 20;

using openssl::Ssl;
// Whether the libraries are there; Ssl() is used only once it has said so.
bool Crypto() { return openssl::Load() != nullptr; }
constexpr size_t kSignatureBytes = 64;
constexpr size_t kDigestBytes = 64;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { Ssl().EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { Ssl().EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { Ssl().BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The fields of a trailer.
struct Trailer {
  PublicKey key{};
  uint8_t signature[kSignatureBytes] = {};
};

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// True when the 112 bytes hold a well-formed trailer with `magic`.
bool ParseTrailer(const uint8_t* bytes, Trailer* trailer, const char* magic = kSignatureMagic) {
  if (std::memcmp(bytes + 104, magic, 8) != 0) return false;
  if (LoadLe32(bytes + 96) != kSignatureFormatVersion) return false;
  if (LoadLe32(bytes + 100) != kSignatureTrailerSize) return false;
  std::memcpy(trailer->key.data(), bytes, 32);
  std::memcpy(trailer->signature, bytes + 32, kSignatureBytes);
  return true;
}

void BuildTrailer(const Trailer& trailer, uint8_t* bytes, const char* magic = kSignatureMagic) {
  std::memcpy(bytes, trailer.key.data(), 32);
  std::memcpy(bytes + 32, trailer.signature, kSignatureBytes);
  StoreLe32(bytes + 96, kSignatureFormatVersion);
  StoreLe32(bytes + 100, kSignatureTrailerSize);
  std::memcpy(bytes + 104, magic, 8);
}

// SHA-512 of the first `length` bytes of `file`, read in pieces; each piece
// is also written to `copy` when given. False on a read or write failure.
bool HashPrefix(File& file, uint64_t length, File* copy, uint8_t digest[kDigestBytes]) {
  if (!Crypto()) return false;
  MdCtxPtr ctx(Ssl().EVP_MD_CTX_new());
  if (!ctx || Ssl().EVP_DigestInit_ex(ctx.get(), Ssl().EVP_sha512(), nullptr) != 1) return false;
  // No bigger than the bytes to hash: most signed data files are small.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kPieceBytes, length)));
  for (uint64_t done = 0; done < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, length - done));
    if (file.ReadAt(done, piece.data(), want) != static_cast<int64_t>(want)) return false;
    if (Ssl().EVP_DigestUpdate(ctx.get(), piece.data(), want) != 1) return false;
    if (copy && copy->Write(piece.data(), want) != static_cast<int64_t>(want)) return false;
    done += want;
  }
  unsigned int size = 0;
  return Ssl().EVP_DigestFinal_ex(ctx.get(), digest, &size) == 1 && size == kDigestBytes;
}

// The message that the signature covers: the domain text (programs or
// files) and the digest.
std::vector<uint8_t> SignedMessage(const char* domain, const uint8_t digest[kDigestBytes]) {
  const size_t domain_bytes = std::strlen(domain);
  std::vector<uint8_t> message(domain_bytes + kDigestBytes);
  std::memcpy(message.data(), domain, domain_bytes);
  std::memcpy(message.data() + domain_bytes, digest, kDigestBytes);
  return message;
}

bool VerifyDigest(const Trailer& trailer, const uint8_t digest[kDigestBytes],
                  const char* domain = kSignatureDomain) {
  if (!Crypto()) return false;
  KeyPtr key(Ssl().EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, trailer.key.data(), 32));
  MdCtxPtr ctx(Ssl().EVP_MD_CTX_new());
  if (!key || !ctx) return false;
  if (Ssl().EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  std::vector<uint8_t> message = SignedMessage(domain, digest);
  return Ssl().EVP_DigestVerify(ctx.get(), trailer.signature, kSignatureBytes, message.data(),
                                message.size()) == 1;
}

// Checks a trailer that ends at `end` against the bytes before it.
SignatureState CheckTrailerAt(File& file, uint64_t end, PublicKey* signer) {
  if (end < kSignatureTrailerSize) return SignatureState::kUnsigned;
  uint8_t bytes[kSignatureTrailerSize];
  uint64_t start = end - kSignatureTrailerSize;
  if (file.ReadAt(start, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) {
    return SignatureState::kUnreadable;
  }
  Trailer trailer;
  if (!ParseTrailer(bytes, &trailer)) return SignatureState::kUnsigned;
  if (signer) *signer = trailer.key;
  uint8_t digest[kDigestBytes];
  if (!HashPrefix(file, start, nullptr, digest)) return SignatureState::kUnreadable;
  return VerifyDigest(trailer, digest) ? SignatureState::kValid : SignatureState::kInvalid;
}

// Reads a whole (small) file; the contents are wiped by the caller.
bool ReadSmallFile(const std::string& path, std::string* contents) {
  File file = OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  if (size < 0 || size > (1 << 16)) return false;
  contents->assign(static_cast<size_t>(size), '\0');
  return file.Read(contents->data(), contents->size()) == size;
}

KeyPtr LoadPrivateKey(const std::string& key_path, std::string* error) {
  if (!Crypto()) {
    *error = "no crypto library: " + openssl::LoadError();
    return nullptr;
  }
  std::string pem;
  if (!ReadSmallFile(key_path, &pem)) {
    *error = "can't read the key file " + key_path + ": " + ErrorText(LastError());
    return nullptr;
  }
  BioPtr bio(Ssl().BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(bio ? Ssl().PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  Ssl().OPENSSL_cleanse(pem.data(), pem.size());
  if (!key || !Ssl().EVP_PKEY_is_a(key.get(), "ED25519")) {
    *error = key_path + " holds no Ed25519 private key";
    return nullptr;
  }
  return key;
}

bool RawPublicKey(EVP_PKEY* key, PublicKey* out) {
  size_t length = out->size();
  return Ssl().EVP_PKEY_get_raw_public_key(key, out->data(), &length) == 1 && length == out->size();
}

bool SignDigest(EVP_PKEY* key, const uint8_t digest[kDigestBytes], Trailer* trailer,
                const char* domain = kSignatureDomain) {
  MdCtxPtr ctx(Ssl().EVP_MD_CTX_new());
  if (!ctx || Ssl().EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
    return false;
  std::vector<uint8_t> message = SignedMessage(domain, digest);
  size_t length = kSignatureBytes;
  return Ssl().EVP_DigestSign(ctx.get(), trailer->signature, &length, message.data(),
                              message.size()) == 1 &&
         length == kSignatureBytes && RawPublicKey(key, &trailer->key);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the signed copy of `source` into `temp`.
bool WriteSignedCopy(File& source, EVP_PKEY* key, const std::string& temp, std::string* error) {
  int64_t size = source.Size();
  if (size < 0) return false;
  uint64_t signed_length = static_cast<uint64_t>(size);
  uint8_t bytes[kSignatureTrailerSize];
  Trailer old;
  if (signed_length >= kSignatureTrailerSize &&
      source.ReadAt(signed_length - kSignatureTrailerSize, bytes, sizeof bytes) ==
          static_cast<int64_t>(sizeof bytes) &&
      ParseTrailer(bytes, &old)) {
    signed_length -= kSignatureTrailerSize;  // replace the trailer that is there
  }
  File out = OpenFile(temp, Access::kWrite, Disposition::kCreateNew);
  if (!out.valid()) return false;
  uint8_t digest[kDigestBytes];
  if (!HashPrefix(source, signed_length, &out, digest)) return false;
  Trailer trailer;
  if (!SignDigest(key, digest, &trailer)) {
    *error = "signing failed";
    return false;
  }
  BuildTrailer(trailer, bytes);
  return out.Write(bytes, sizeof bytes) == static_cast<int64_t>(sizeof bytes) && out.Sync() &&
         out.Close();
}

}  // namespace

SignatureState VerifyProgramFile(const std::string& path, PublicKey* signer) {
  File file = OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  if (size < 0) return SignatureState::kUnreadable;
  return CheckTrailerAt(file, static_cast<uint64_t>(size), signer);
}

bool SignedBySameSigner(const std::string& candidate, const std::string& reference) {
  PublicKey own{};
  if (VerifyProgramFile(reference, &own) != SignatureState::kValid) return false;
  PublicKey signer{};
  if (VerifyProgramFile(candidate, &signer) != SignatureState::kValid) return false;
  return signer == own;
}

bool AcceptDownloadedProgram(const std::string& candidate) {
  std::string own = OwnProgramPath();
  return !own.empty() && SignedBySameSigner(candidate, own);
}

bool GenerateSigningKey(const std::string& key_path, PublicKey* public_key, std::string* error) {
  if (!Crypto()) {
    *error = "no crypto library: " + openssl::LoadError();
    return false;
  }
  KeyPtr key(Ssl().EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key || !RawPublicKey(key.get(), public_key)) {
    *error = "key generation failed";
    return false;
  }
  BioPtr bio(Ssl().BIO_new(Ssl().BIO_s_secmem()));
  if (!bio || Ssl().PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                             nullptr) != 1) {
    *error = "key encoding failed";
    return false;
  }
  char* pem = nullptr;
  // What BIO_get_mem_data does.
  long pem_size = Ssl().BIO_ctrl(bio.get(), BIO_CTRL_INFO, 0, &pem);
  // Created for the owner alone; an existing file is never overwritten.
  int fd = ::open(key_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "can't create " + key_path + ": " + ErrorText(errno);
    return false;
  }
  File file(fd);
  bool written = ::fchmod(fd, 0600) == 0 &&
                 file.Write(pem, static_cast<size_t>(pem_size)) == static_cast<int64_t>(pem_size) &&
                 file.Sync() && file.Close();
  if (!written) {
    *error = "can't write " + key_path + ": " + ErrorText(LastError());
    RemoveFile(key_path);
    return false;
  }
  return true;
}

bool SignProgramFile(const std::string& program, const std::string& key_path, PublicKey* public_key,
                     std::string* error) {
  KeyPtr key = LoadPrivateKey(key_path, error);
  if (!key) return false;
  if (!RawPublicKey(key.get(), public_key)) {
    *error = "can't take the public key";
    return false;
  }
  File source = OpenFile(program, Access::kRead, Disposition::kOpenExisting);
  if (!source.valid()) {
    *error = "can't open " + program + ": " + ErrorText(LastError());
    return false;
  }
  int mode = FileMode(program);
  std::string temp = program + ".signing-" + std::to_string(ProcessId());
  RemoveFile(temp);
  bool done = WriteSignedCopy(source, key.get(), temp, error) &&
              SetFileMode(temp, mode < 0 ? 0755 : mode) && RenameFile(temp, program);
  if (!done) {
    if (error->empty()) *error = "can't write the signed program: " + ErrorText(LastError());
    RemoveFile(temp);
    return false;
  }
  SyncDirectory(FolderOf(program));
  return true;
}

int64_t FindBuriedTrailer(const std::string& path) {
  File file = OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  if (size < static_cast<int64_t>(kSignatureTrailerSize)) return -1;
  // Scan for the magic in pieces that overlap by the magic's length.
  std::vector<uint8_t> piece(kPieceBytes + sizeof kSignatureMagic);
  for (uint64_t at = 0; at < static_cast<uint64_t>(size); at += kPieceBytes) {
    int64_t got = file.ReadAt(at, piece.data(), piece.size());
    if (got <= 0) return -1;
    for (int64_t i = 0; i + 8 <= got && i < static_cast<int64_t>(kPieceBytes); ++i) {
      if (std::memcmp(piece.data() + i, kSignatureMagic, 8) != 0) continue;
      uint64_t end = at + static_cast<uint64_t>(i) + 8;
      if (end == static_cast<uint64_t>(size)) continue;  // the trailer in its place
      if (CheckTrailerAt(file, end, nullptr) == SignatureState::kValid) {
        return static_cast<int64_t>(end - kSignatureTrailerSize);
      }
    }
  }
  return -1;
}

std::string PublicKeyHex(const PublicKey& key) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : key) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// ---- Detached file signatures ----------------------------------------------

namespace {

// SHA-512 of a whole file, read in pieces; false when it can't be read.
bool HashWholeFile(const std::string& path, uint8_t digest[kDigestBytes]) {
  File file = OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  return size >= 0 && HashPrefix(file, static_cast<uint64_t>(size), nullptr, digest);
}

}  // namespace

bool ParseFileSignature(const uint8_t* bytes, size_t size, FileSignature* out) {
  Trailer trailer;
  if (size != kFileSignatureSize || !ParseTrailer(bytes, &trailer, kFileSignatureMagic)) {
    return false;
  }
  out->key = trailer.key;
  std::memcpy(out->signature.data(), trailer.signature, kSignatureBytes);
  return true;
}

SignatureState VerifySignedFile(const std::string& path, const std::string& sig_path,
                                PublicKey* signer) {
  std::string record;
  FileSignature signature;
  if (!ReadSmallFile(sig_path, &record) ||
      !ParseFileSignature(reinterpret_cast<const uint8_t*>(record.data()), record.size(),
                          &signature)) {
    return SignatureState::kUnsigned;
  }
  if (signer) *signer = signature.key;
  uint8_t digest[kDigestBytes];
  if (!HashWholeFile(path, digest)) return SignatureState::kUnreadable;
  Trailer trailer;
  trailer.key = signature.key;
  std::memcpy(trailer.signature, signature.signature.data(), kSignatureBytes);
  return VerifyDigest(trailer, digest, kFileSignatureDomain) ? SignatureState::kValid
                                                             : SignatureState::kInvalid;
}

bool FileSignedBySameSigner(const std::string& path, const std::string& sig_path,
                            const std::string& reference_program) {
  PublicKey own{};
  if (VerifyProgramFile(reference_program, &own) != SignatureState::kValid) return false;
  PublicKey signer{};
  if (VerifySignedFile(path, sig_path, &signer) != SignatureState::kValid) return false;
  return signer == own;
}

bool SignFile(const std::string& path, const std::string& key_path, PublicKey* public_key,
              std::string* error) {
  KeyPtr key = LoadPrivateKey(key_path, error);
  if (!key) return false;
  uint8_t digest[kDigestBytes];
  if (!HashWholeFile(path, digest)) {
    *error = "can't read " + path + ": " + ErrorText(LastError());
    return false;
  }
  Trailer trailer;
  if (!SignDigest(key.get(), digest, &trailer, kFileSignatureDomain)) {
    *error = "signing failed";
    return false;
  }
  *public_key = trailer.key;
  uint8_t record[kFileSignatureSize];
  BuildTrailer(trailer, record, kFileSignatureMagic);
  std::string sig_path = path + ".sig";
  if (!ReplaceFileAtomically(sig_path, record, sizeof record, 0644)) {
    *error = "can't write " + sig_path + ": " + ErrorText(LastError());
    return false;
  }
  return true;
}

}  // namespace platform
