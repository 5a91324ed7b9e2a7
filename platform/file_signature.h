// Detached signatures of the data files the launcher downloads (the patch
// information file, the server information file): FILE.sig beside FILE,
// Ed25519 on every system, bound to the file's role and the installation's
// channel, checked against a list of trusted public keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ed25519.h"
#include "platform/signature.h"

namespace platform {

// A FILE.sig is exactly one 112-byte record in the program trailer's layout
// (signature.h) with its own magic "LFSGv1\r\n". Format version 2 (current)
// signs
//   "launcher file signature v2" NUL role NUL channel NUL SHA-512(file)
// so a signature made for one role or channel passes for no other. Format
// version 1 (legacy, readable for one release) signs
//   "launcher file signature v1" SHA-512(file)
// and binds neither. The separate domain texts keep a program signature
// from passing as a file signature, and the other way round.
inline constexpr size_t kFileSignatureSize = kSignatureTrailerSize;
inline constexpr char kFileSignatureMagic[8] = {'L', 'F', 'S', 'G', 'v', '1', '\r', '\n'};
inline constexpr uint32_t kFileSignatureLegacyVersion = 1;
inline constexpr uint32_t kFileSignatureVersion = 2;
inline constexpr char kFileSignatureDomain[] = "launcher file signature v1";
inline constexpr char kFileSignatureDomainV2[] = "launcher file signature v2";

// The roles a signed file can have.
inline constexpr char kRolePatchInfo[] = "patch information";
inline constexpr char kRoleServerInfo[] = "server information";
inline constexpr char kRoleManifest[] = "manifest";

// What a signature must be for. An empty role, when signing, makes a
// legacy (version 1) record.
struct SignatureScope {
  std::string role;
  std::string channel;
};

struct FileSignature {
  PublicKey key{};
  Ed25519Signature signature{};
  uint32_t version = 0;
};

// Reads the bytes of a .sig file. True only for exactly kFileSignatureSize
// bytes of a well-formed record (magic, format version 1 or 2, size); `*out`
// is left alone otherwise. Says nothing about whether the signature holds.
bool ParseFileSignature(const uint8_t* bytes, size_t size, FileSignature* out);

// Checks the signature in `sig_path` against every byte of `path`, read in
// pieces, for `scope`. kUnsigned when the .sig is missing or isn't a record;
// kInvalid when its signature doesn't hold for these bytes and this role and
// channel, and for a legacy record when `scope` names a channel (legacy
// records bind none); kUnreadable when `path` can't be read. Sets `*signer`
// (when not null) to the record's key for kValid, kInvalid and kUnreadable,
// and `*legacy` (when not null) to whether the record is version 1. Any
// thread.
SignatureState VerifySignedFile(const std::string& path, const std::string& sig_path,
                                const SignatureScope& scope, PublicKey* signer,
                                bool* legacy = nullptr);

// True when VerifySignedFile says kValid and the signer is one of
// `trusted` (an empty list trusts nobody).
bool FileSignedByTrustedKey(const std::string& path, const std::string& sig_path,
                            const SignatureScope& scope, const std::vector<PublicKey>& trusted);

// Signs `path` for `scope` with the private key in `key_path`: writes `path`
// + ".sig" (replaced as a whole; `path` itself is not changed) and sets
// `*public_key` to the signer's key. False with `*error` set when the key or
// the file can't be read or the signature can't be written.
bool SignFile(const std::string& path, const std::string& key_path, const SignatureScope& scope,
              PublicKey* public_key, std::string* error);

// Reads 64 hexadecimal digits (either case) into a key. False otherwise.
bool ParsePublicKeyHex(std::string_view text, PublicKey* key);

}  // namespace platform
