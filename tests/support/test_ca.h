// A certificate authority made at test time with the openssl command: its
// own certificate (a trust file for LAUNCHER_CA_FILE) and server
// certificates it issues, for a set of names, valid now or long expired.
//
//   testing_support::TestCa ca(dir.Sub("ca"));
//   ASSERT_TRUE(ca.ok()) << ca.error();
//   auto good = ca.Issue("good", {"DNS:localhost", "IP:127.0.0.1"});
//   NginxServer nginx(root, work, "", {good.certificate, good.key});
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ServerCertificate {
  std::string certificate;  // PEM file
  std::string key;          // PEM file, unencrypted
};

class TestCa {
 public:
  // Makes the authority's key and certificate in `dir` (created when
  // missing). Check ok() afterwards.
  explicit TestCa(const std::string& dir);

  bool ok() const { return error_.empty(); }
  // What failed (the openssl command's error output included).
  const std::string& error() const { return error_; }
  // The authority's certificate (PEM): the trust file.
  const std::string& certificate() const { return certificate_; }

  // Issues a server certificate named `name` (file names only) for
  // `alt_names` ("DNS:host" or "IP:address" entries; none: a certificate
  // naming its server by its subject only), valid from now for a
  // month, or only in January 2020 when `expired`. Empty paths (and error()
  // set) when openssl failed.
  ServerCertificate Issue(const std::string& name, const std::vector<std::string>& alt_names,
                          bool expired = false);

 private:
  bool Openssl(const std::vector<std::string>& arguments);

  std::string dir_;
  std::string certificate_;
  std::string key_;
  std::string error_;
};

}  // namespace testing_support
