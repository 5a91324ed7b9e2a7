// Program signatures: a trailer appended to a program file that holds the
// signer's Ed25519 public key and a signature over every byte before it, the
// check that a downloaded program was signed by the running launcher's own
// signer, detached signatures of data files (FILE.sig), and the key and
// signing operations of the operators' tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

using PublicKey = std::array<uint8_t, 32>;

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
// such as a configuration block, was appended after signing), or -1.
int64_t FindBuriedTrailer(const std::string& path);

// 64 lower-case hexadecimal digits.
std::string PublicKeyHex(const PublicKey& key);

// ---- Detached file signatures ---------------------------------------------
// Files that the launcher downloads and uses as data (the patch information
// file) are signed in a separate file beside them, FILE.sig: exactly one
// record in the trailer's layout above, with its own magic "LFSGv1\r\n", whose
// signature covers kFileSignatureDomain followed by the SHA-512 of the whole
// file. The separate domain text keeps a program signature from passing as
// a file signature, and the other way round.
inline constexpr size_t kFileSignatureSize = kSignatureTrailerSize;
inline constexpr char kFileSignatureMagic[8] = {'L', 'F', 'S', 'G', 'v', '1', '\r', '\n'};
inline constexpr char kFileSignatureDomain[] = "launcher file signature v1";

struct FileSignature {
  PublicKey key{};
  std::array<uint8_t, 64> signature{};
};

// Reads the bytes of a .sig file. True only for exactly kFileSignatureSize
// bytes of a well-formed record (magic, format version and size); `*out` is
// left alone otherwise. Says nothing about whether the signature holds.
bool ParseFileSignature(const uint8_t* bytes, size_t size, FileSignature* out);

// Checks the signature in `sig_path` against every byte of `path`, read in
// pieces. kUnsigned when the .sig is missing or isn't a record, kInvalid
// when its signature doesn't hold for these bytes, kUnreadable when `path`
// can't be read. Sets `*signer` (when not null) to the record's key for
// kValid, kInvalid and kUnreadable. Any thread.
SignatureState VerifySignedFile(const std::string& path, const std::string& sig_path,
                                PublicKey* signer);

// The file check: true when `sig_path` holds a valid signature of `path`
// whose signer is the signer of `reference_program`, whose own program
// signature must hold. An unsigned (or broken) reference accepts nothing.
bool FileSignedBySameSigner(const std::string& path, const std::string& sig_path,
                            const std::string& reference_program);

// Signs `path` with the private key in `key_path`: writes `path` + ".sig"
// (replaced as a whole; `path` itself is not changed) and sets
// `*public_key` to the signer's key. False with `*error` set when the key or
// the file can't be read or the signature can't be written.
bool SignFile(const std::string& path, const std::string& key_path, PublicKey* public_key,
              std::string* error);

}  // namespace platform
