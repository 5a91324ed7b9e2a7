// Program signatures: a trailer appended to a program file that holds the
// signer's Ed25519 public key and a signature over every byte before it (on
// Windows the system's own code signature instead), the check that a
// downloaded program was signed by a trusted signer, and the key and
// signing operations of the operators' tool. Detached signatures of data
// files are in file_signature.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ed25519.h"

namespace platform {

// Trailer layout, at the very end of a signed file (integers little-endian):
//   0  32  signer's Ed25519 public key
//  32  64  Ed25519 signature of kSignatureDomain followed by the SHA-512 of
//          every byte before the trailer
//  96   4  format version, 1
// 100   4  trailer size, 112
// 104   8  magic "LSIGv1\r\n"
inline constexpr size_t kSignatureTrailerSize = 112;
inline constexpr uint32_t kSignatureFormatVersion = 1;
inline constexpr char kSignatureMagic[8] = {'L', 'S', 'I', 'G', 'v', '1', '\r', '\n'};
// What the signature covers ahead of the digest, so that a signature made
// for this purpose can't be replayed for another one with the same key.
inline constexpr char kSignatureDomain[] = "launcher program signature v1";

enum class SignatureState {
  kValid,       // the trailer is there and its signature holds
  kUnsigned,    // no trailer at the end of the file
  kInvalid,     // a trailer whose signature doesn't hold (changed or cut short)
  kUnreadable,  // the file can't be read
};

// Checks the trailer of the file at `path`, reading it in pieces. Sets
// `*signer` (when not null) to the trailer's key for kValid and kInvalid.
SignatureState VerifyProgramFile(const std::string& path, PublicKey* signer);

// The program check: true when `candidate`'s signature holds and its signer
// equals the signer of `reference`, whose own signature must hold too. An
// unsigned (or broken) reference accepts nothing. Any thread.
bool SignedBySameSigner(const std::string& candidate, const std::string& reference);
// The same with this program's own file as the reference: whether a
// downloaded launcher or downloader may be started or installed.
bool AcceptDownloadedProgram(const std::string& candidate);

// The program check with a list of trusted signer keys (the configuration
// block's SignerKeys): with a trailer (POSIX), true when `reference`'s own
// signature holds and `candidate`'s holds and was made by one of
// `trusted`, or by `reference`'s signer when the list is empty. With the
// system's code signature (Windows) the keys don't apply: as
// SignedBySameSigner. Any thread.
bool ProgramSignedByTrustedSigner(const std::string& candidate, const std::string& reference,
                                  const std::vector<PublicKey>& trusted);

// Whether programs carry our Ed25519 trailer on this system (POSIX) rather
// than the system's code signature (Windows).
bool ProgramsCarryKeyTrailer();

// The Ed25519 key of `program`'s trailer when its signature holds; false
// where programs carry no such trailer (Windows) or it doesn't hold.
bool ProgramSignerKey(const std::string& program, PublicKey* key);

// Makes a new key pair: writes the private key (PKCS#8 PEM) to a new file
// `key_path` readable and writable by its owner only, and returns the public
// key. False (nothing left behind) when the file exists already or can't be
// written, with `*error` set to the cause.
bool GenerateSigningKey(const std::string& key_path, PublicKey* public_key, std::string* error);

// Signs `program`: replaces it as a whole with its bytes (less any trailer
// that is there) followed by a new trailer made with the private key in
// `key_path`; the file keeps its mode bits. Sets `*public_key` to the
// signer's key. False with `*error` set when the key can't be read, the
// program can't be read or written (the old file then stays as it was).
bool SignProgramFile(const std::string& program, const std::string& key_path, PublicKey* public_key,
                     std::string* error);

// Offset of a valid trailer that is not at the end of the file (something,
// such as a configuration block, was appended after signing), or -1. Reads
// the file in small pieces.
int64_t FindBuriedTrailer(const std::string& path);

// 64 lower-case hexadecimal digits.
std::string PublicKeyHex(const PublicKey& key);

}  // namespace platform
