// Runs the openssl command to make a test authority and its server
// certificates. "openssl ca" is used for issuing because it takes explicit
// start and end dates, which an expired certificate needs.
#include "tests/support/test_ca.h"

#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Debian's openssl command (the Windows build under Wine starts the same).
constexpr const char* kOpenssl = "/usr/bin/openssl";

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
  Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
           "-keyout", PeerPath(key_), "-out", PeerPath(certificate_), "-days", "30", "-subj",
           "/CN=Launcher Test CA " + fs::path(dir_).filename().string()});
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
  if (!made || !Openssl(sign)) return {};
  return {base + ".pem", base + ".key"};
}

bool TestCa::Openssl(const std::vector<std::string>& arguments) {
  std::string errors = dir_ + "/openssl.err";
  int status = RunProgram(kOpenssl, arguments, dir_ + "/openssl.out", errors);
  if (status == 0) return true;
  error_ += "openssl " + arguments[0] + " failed: " + ReadFileOrEmpty(errors);
  return false;
}

}  // namespace testing_support
