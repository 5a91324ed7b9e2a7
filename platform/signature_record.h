// What program trailers and file signature records share on every system:
// the 112-byte record's fields, the SHA-512 of a file's bytes read in
// pieces, the message a signature covers, and the operators' private key
// file (PKCS#8 PEM of an Ed25519 key, as keygen writes it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ed25519.h"
#include "platform/file.h"

namespace platform {

// The fields of a 112-byte record (a program trailer or a FILE.sig); the
// layout is in signature.h.
struct SignatureRecord {
  PublicKey key{};
  Ed25519Signature signature{};
  uint32_t version = 0;
};
inline constexpr size_t kSignatureRecordSize = 112;

// True when the 112 bytes hold a record with `magic` and one of the format
// versions from `lowest_version` to `highest_version`.
bool ParseSignatureRecord(const uint8_t* bytes, const char* magic, uint32_t lowest_version,
                          uint32_t highest_version, SignatureRecord* record);
void BuildSignatureRecord(const SignatureRecord& record, const char* magic, uint8_t* bytes);

// SHA-512 of the first `length` bytes of `file`, read in pieces of at most
// 1 MiB; each piece is also written to `copy` when given. False on a read
// or write failure or without the primitive.
bool HashFilePrefix(File& file, uint64_t length, File* copy, Sha512Digest* digest);

// The message a signature covers: each part in order, followed by the
// digest. Parts hold no NUL byte where a NUL separates them (callers add it).
std::string SignedMessage(std::initializer_list<std::string_view> parts,
                          const Sha512Digest& digest);

// Reads the Ed25519 private key file at `path` (PKCS#8 PEM). False with
// `*error` set when it can't be read or holds no Ed25519 key. The caller
// wipes the seed when done (SigningSeed does).
struct SigningSeed {
  Ed25519Seed bytes{};
  ~SigningSeed();
};
bool LoadSigningKey(const std::string& path, SigningSeed* seed, std::string* error);

}  // namespace platform
