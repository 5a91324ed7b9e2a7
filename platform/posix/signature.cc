// Program signatures on POSIX: an Ed25519 trailer over a domain text and the
// SHA-512 of every byte before it (Ed25519 signs one whole message, so large
// files are hashed in pieces first). Key generation uses OpenSSL 3.
#include "platform/signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/posix/openssl_api.h"
#include "platform/process.h"
#include "platform/signature_record.h"

namespace platform {
namespace {

// The buried-trailer scan reads this much at a time.
constexpr size_t kScanPieceBytes = 64 << 10;

using openssl::Ssl;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { Ssl().EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { Ssl().BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

bool ParseTrailer(const uint8_t* bytes, SignatureRecord* trailer) {
  return ParseSignatureRecord(bytes, kSignatureMagic, kSignatureFormatVersion,
                              kSignatureFormatVersion, trailer);
}

bool VerifyDigest(const SignatureRecord& trailer, const Sha512Digest& digest) {
  std::string message = SignedMessage({kSignatureDomain}, digest);
  return Ed25519Verify(trailer.key, trailer.signature,
                       reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

// Checks a trailer that ends at `end` against the bytes before it.
SignatureState CheckTrailerAt(File& file, uint64_t end, PublicKey* signer) {
  if (end < kSignatureTrailerSize) return SignatureState::kUnsigned;
  uint8_t bytes[kSignatureTrailerSize];
  uint64_t start = end - kSignatureTrailerSize;
  if (file.ReadAt(start, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) {
    return SignatureState::kUnreadable;
  }
  SignatureRecord trailer;
  if (!ParseTrailer(bytes, &trailer)) return SignatureState::kUnsigned;
  if (signer) *signer = trailer.key;
  Sha512Digest digest{};
  if (!HashFilePrefix(file, start, nullptr, &digest)) return SignatureState::kUnreadable;
  return VerifyDigest(trailer, digest) ? SignatureState::kValid : SignatureState::kInvalid;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the signed copy of `source` into `temp`.
bool WriteSignedCopy(File& source, const SigningSeed& seed, const std::string& temp,
                     std::string* error) {
  int64_t size = source.Size();
  if (size < 0) return false;
  uint64_t signed_length = static_cast<uint64_t>(size);
  uint8_t bytes[kSignatureTrailerSize];
  SignatureRecord old;
  if (signed_length >= kSignatureTrailerSize &&
      source.ReadAt(signed_length - kSignatureTrailerSize, bytes, sizeof bytes) ==
          static_cast<int64_t>(sizeof bytes) &&
      ParseTrailer(bytes, &old)) {
    signed_length -= kSignatureTrailerSize;  // replace the trailer that is there
  }
  File out = OpenFile(temp, Access::kWrite, Disposition::kCreateNew);
  if (!out.valid()) return false;
  Sha512Digest digest{};
  if (!HashFilePrefix(source, signed_length, &out, &digest)) return false;
  SignatureRecord trailer;
  trailer.version = kSignatureFormatVersion;
  std::string message = SignedMessage({kSignatureDomain}, digest);
  if (!Ed25519PublicKey(seed.bytes, &trailer.key) ||
      !Ed25519Sign(seed.bytes, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                   &trailer.signature)) {
    *error = "signing failed";
    return false;
  }
  BuildSignatureRecord(trailer, kSignatureMagic, bytes);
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
  return ProgramSignedByTrustedSigner(candidate, reference, {});
}

bool AcceptDownloadedProgram(const std::string& candidate) {
  std::string own = OwnProgramPath();
  return !own.empty() && SignedBySameSigner(candidate, own);
}

bool ProgramSignedByTrustedSigner(const std::string& candidate, const std::string& reference,
                                  const std::vector<PublicKey>& trusted) {
  PublicKey own{};
  if (VerifyProgramFile(reference, &own) != SignatureState::kValid) return false;
  PublicKey signer{};
  if (VerifyProgramFile(candidate, &signer) != SignatureState::kValid) return false;
  if (trusted.empty()) return signer == own;
  return std::find(trusted.begin(), trusted.end(), signer) != trusted.end();
}

bool ProgramsCarryKeyTrailer() { return true; }

bool ProgramSignerKey(const std::string& program, PublicKey* key) {
  return VerifyProgramFile(program, key) == SignatureState::kValid;
}

bool GenerateSigningKey(const std::string& key_path, PublicKey* public_key, std::string* error) {
  if (!Ed25519Available()) {
    *error = "no crypto library: " + openssl::LoadError();
    return false;
  }
  KeyPtr key(Ssl().EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  size_t length = public_key->size();
  if (!key || Ssl().EVP_PKEY_get_raw_public_key(key.get(), public_key->data(), &length) != 1) {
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
  SigningSeed seed;
  if (!LoadSigningKey(key_path, &seed, error)) return false;
  if (!Ed25519PublicKey(seed.bytes, public_key)) {
    *error = "no crypto library: " + openssl::LoadError();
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
  bool done = WriteSignedCopy(source, seed, temp, error) &&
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
  // Scan for the magic in small pieces that overlap by the magic's length;
  // the buffer is left uninitialised, as every byte used is read first.
  const size_t piece_bytes = std::min<size_t>(kScanPieceBytes, static_cast<size_t>(size));
  std::unique_ptr<uint8_t[]> piece(new uint8_t[piece_bytes + sizeof kSignatureMagic]);
  for (uint64_t at = 0; at < static_cast<uint64_t>(size); at += piece_bytes) {
    int64_t got = file.ReadAt(at, piece.get(), piece_bytes + sizeof kSignatureMagic);
    if (got <= 0) return -1;
    for (int64_t i = 0; i + 8 <= got && i < static_cast<int64_t>(piece_bytes); ++i) {
      if (piece[i] != kSignatureMagic[0] || std::memcmp(piece.get() + i, kSignatureMagic, 8) != 0) {
        continue;
      }
      uint64_t end = at + static_cast<uint64_t>(i) + 8;
      if (end == static_cast<uint64_t>(size)) continue;  // the trailer in its place
      if (CheckTrailerAt(file, end, nullptr) == SignatureState::kValid) {
        return static_cast<int64_t>(end - kSignatureTrailerSize);
      }
    }
  }
  return -1;
}

}  // namespace platform
