// Runs the openssl command to make a test authority and its server
// certificates. "openssl ca" is used for issuing because it takes explicit
// start and end dates, which an expired certificate needs.
#include "tests/support/test_ca.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Debian's openssl command (the Windows build under Wine starts the same).
constexpr const char* kOpenssl = "/usr/bin/openssl";
// How often a signature is made again before the authority gives up.
constexpr int kSignAttempts = 20;

// The bytes of the first PEM block of `text`; empty when there is none.
std::string PemBytes(const std::string& text) {
  size_t begin = text.find("-----BEGIN");
  begin = begin == std::string::npos ? begin : text.find('\n', begin);
  size_t end = text.find("-----END");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = begin; i < end; ++i) {
    size_t value = kDigits.find(text[i]);
    if (value == std::string::npos) continue;  // line ends, padding
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

// One DER element at `at` of `der`: its tag and its content [*start, *end).
bool ReadElement(const std::string& der, size_t at, int* tag, size_t* start, size_t* end) {
  if (at + 2 > der.size()) return false;
  *tag = static_cast<unsigned char>(der[at]);
  size_t length = static_cast<unsigned char>(der[at + 1]);
  size_t p = at + 2;
  if (length & 0x80) {
    size_t digits = length & 0x7F;
    if (digits > 3 || p + digits > der.size()) return false;
    length = 0;
    for (size_t i = 0; i < digits; ++i)
      length = (length << 8) | static_cast<unsigned char>(der[p++]);
  }
  if (p + length > der.size()) return false;
  *start = p;
  *end = p + length;
  return true;
}

// True when the P-256 ECDSA signature of the PEM certificate `path` has r
// and s of full length (32 bytes, a DER sign byte aside). Wine's
// certificate check joins r and s as they are and so refuses a signature
// whose r or s is shorter (about one in 128): such a certificate is made
// again, or a test would fail at random under Wine for no fault of ours.
bool FullLengthSignature(const std::string& path) {
  std::string der = PemBytes(ReadFileOrEmpty(path));
  int tag = 0;
  size_t start = 0, end = 0, next = 0, unused = 0;
  if (!ReadElement(der, 0, &tag, &start, &end) ||        // the certificate
      !ReadElement(der, start, &tag, &unused, &next) ||  // what is signed
      !ReadElement(der, next, &tag, &unused, &next) ||   // the algorithm
      !ReadElement(der, next, &tag, &start, &end) || tag != 0x03 ||
      !ReadElement(der, start + 1, &tag, &start, &end) || tag != 0x30) {
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    size_t value = 0;
    if (!ReadElement(der, start, &tag, &value, &start) || tag != 0x02) return false;
    size_t length = start - value;
    if (length > 0 && der[value] == 0) --length;
    if (length != 32) return false;
  }
  return true;
}

}  // namespace

TestCa::TestCa(const std::string& dir) : dir_(fs::absolute(dir).string()) {
  std::error_code ec;
  fs::create_directories(dir_ + "/issued", ec);
  certificate_ = dir_ + "/ca.pem";
  key_ = dir_ + "/ca.key";
  std::ofstream(dir_ + "/index.txt");
  std::ofstream(dir_ + "/serial") << "1000\n";
  std::string peer_dir = PeerPath(dir_);
  std::ofstream(dir_ + "/ca.cnf") << "[ca]\ndefault_ca = test\n"
                                  << "[test]\ndatabase = " << peer_dir << "/index.txt\n"
                                  << "new_certs_dir = " << peer_dir << "/issued\n"
                                  << "serial = " << peer_dir << "/serial\n"
                                  << "default_md = sha256\npolicy = any\nunique_subject = no\n"
                                  << "[any]\ncommonName = supplied\n";
  for (int i = 0; i < kSignAttempts; ++i) {
    if (!Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                  "-keyout", PeerPath(key_), "-out", PeerPath(certificate_), "-days", "30", "-subj",
                  "/CN=Launcher Test CA " + fs::path(dir_).filename().string()}) ||
        FullLengthSignature(certificate_)) {
      return;
    }
  }
  error_ += "no authority certificate with a full-length signature was made";
}

ServerCertificate TestCa::Issue(const std::string& name, const std::vector<std::string>& alt_names,
                                bool expired) {
  std::string base = dir_ + "/" + name;
  std::string peer_base = PeerPath(base);
  std::string names;
  for (const std::string& n : alt_names) names += (names.empty() ? "" : ",") + n;
  // No alternative names at all when none are asked for: a certificate
  // that names its server in its subject only.
  std::ofstream(base + ".ext") << (names.empty() ? "" : "subjectAltName = " + names + "\n")
                               << "basicConstraints = CA:FALSE\n"
                               << "extendedKeyUsage = serverAuth\n";
  bool made =
      Openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
               "-keyout", peer_base + ".key", "-out", peer_base + ".csr", "-subj", "/CN=" + name});
  std::vector<std::string> sign = {"ca", "-batch", "-notext", "-config",
                                   PeerPath(dir_ + "/ca.cnf")};
  sign.insert(sign.end(), {"-cert", PeerPath(certificate_), "-keyfile", PeerPath(key_)});
  sign.insert(sign.end(), {"-in", peer_base + ".csr", "-out", peer_base + ".pem", "-extfile",
                           peer_base + ".ext"});
  if (expired) {
    sign.insert(sign.end(), {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"});
  } else {
    sign.insert(sign.end(), {"-days", "30"});
  }
  if (!made) return {};
  for (int i = 0; i < kSignAttempts; ++i) {
    if (!Openssl(sign)) return {};
    if (FullLengthSignature(base + ".pem")) return {base + ".pem", base + ".key"};
  }
  error_ += "no certificate with a full-length signature was made for " + name;
  return {};
}

bool TestCa::Openssl(const std::vector<std::string>& arguments) {
  std::string errors = dir_ + "/openssl.err";
  int status = RunProgram(kOpenssl, arguments, dir_ + "/openssl.out", errors);
  if (status == 0) return true;
  error_ += "openssl " + arguments[0] + " failed: " + ReadFileOrEmpty(errors);
  return false;
}

}  // namespace testing_support
