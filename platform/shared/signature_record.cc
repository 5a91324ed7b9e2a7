// The record fields, hashing in pieces, the signed message and the private
// key file, shared by the program and file signatures of every system.
#include "platform/signature_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/error.h"

namespace platform {
namespace {

constexpr size_t kPieceBytes = 1 << 20;
// Largest private key file read (a PEM key is about 120 bytes).
constexpr int64_t kMaxKeyFileBytes = 1 << 16;
// The DER encoding of an Ed25519 private key in PKCS#8, ahead of the seed.
constexpr uint8_t kPkcs8Prefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                    0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes of the PEM section "PRIVATE KEY" of `pem`; false when there is
// none or it isn't base64.
bool DecodePem(const std::string& pem, std::vector<uint8_t>* der) {
  static constexpr char kBegin[] = "-----BEGIN PRIVATE KEY-----";
  static constexpr char kEnd[] = "-----END PRIVATE KEY-----";
  size_t begin = pem.find(kBegin);
  size_t end = begin == std::string::npos ? begin : pem.find(kEnd, begin);
  if (end == std::string::npos) return false;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = begin + sizeof kBegin - 1; i < end; ++i) {
    char c = pem[i];
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') break;
    int value = Base64Value(c);
    if (value < 0) return false;
    bits = bits << 6 | static_cast<uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      der->push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return true;
}

}  // namespace

bool ParseSignatureRecord(const uint8_t* bytes, const char* magic, uint32_t lowest_version,
                          uint32_t highest_version, SignatureRecord* record) {
  if (std::memcmp(bytes + 104, magic, 8) != 0) return false;
  uint32_t version = LoadLe32(bytes + 96);
  if (version < lowest_version || version > highest_version) return false;
  if (LoadLe32(bytes + 100) != kSignatureRecordSize) return false;
  std::memcpy(record->key.data(), bytes, 32);
  std::memcpy(record->signature.data(), bytes + 32, 64);
  record->version = version;
  return true;
}

void BuildSignatureRecord(const SignatureRecord& record, const char* magic, uint8_t* bytes) {
  std::memcpy(bytes, record.key.data(), 32);
  std::memcpy(bytes + 32, record.signature.data(), 64);
  StoreLe32(bytes + 96, record.version);
  StoreLe32(bytes + 100, kSignatureRecordSize);
  std::memcpy(bytes + 104, magic, 8);
}

bool HashFilePrefix(File& file, uint64_t length, File* copy, Sha512Digest* digest) {
  Sha512 hash;
  // No bigger than the bytes to hash: most signed data files are small.
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kPieceBytes, length)));
  for (uint64_t done = 0; done < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, length - done));
    if (file.ReadAt(done, piece.data(), want) != static_cast<int64_t>(want)) return false;
    if (!hash.Update(piece.data(), want)) return false;
    if (copy && copy->Write(piece.data(), want) != static_cast<int64_t>(want)) return false;
    done += want;
  }
  return hash.Final(digest);
}

std::string SignedMessage(std::initializer_list<std::string_view> parts,
                          const Sha512Digest& digest) {
  std::string message;
  for (std::string_view part : parts) message.append(part);
  message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  return message;
}

SigningSeed::~SigningSeed() { Wipe(bytes.data(), bytes.size()); }

bool LoadSigningKey(const std::string& path, SigningSeed* seed, std::string* error) {
  File file = OpenFile(path, Access::kRead, Disposition::kOpenExisting);
  int64_t size = file.valid() ? file.Size() : -1;
  if (size < 0 || size > kMaxKeyFileBytes) {
    *error = "can't read the key file " + path + ": " + ErrorText(LastError());
    return false;
  }
  std::string pem(static_cast<size_t>(size), '\0');
  std::vector<uint8_t> der;
  bool read = file.Read(pem.data(), pem.size()) == size;
  bool decoded = read && DecodePem(pem, &der);
  bool ed25519 = decoded && der.size() == sizeof kPkcs8Prefix + seed->bytes.size() &&
                 std::memcmp(der.data(), kPkcs8Prefix, sizeof kPkcs8Prefix) == 0;
  if (ed25519) std::memcpy(seed->bytes.data(), der.data() + sizeof kPkcs8Prefix, 32);
  Wipe(pem.data(), pem.size());
  Wipe(der.data(), der.size());
  if (!read) {
    *error = "can't read the key file " + path + ": " + ErrorText(LastError());
    return false;
  }
  if (!ed25519) {
    *error = path + " holds no Ed25519 private key";
    return false;
  }
  return true;
}

}  // namespace platform
