// OpenSSL's functions, its two libraries loaded on first use. The program
// doesn't link them: loading and binding them at every start costs several
// milliseconds before main(), and most runs need them only for a download
// over https or a signature check, on a worker thread.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

namespace platform::openssl {

// The functions used, by the library that holds them.
#define LAUNCHER_OPENSSL_CRYPTO_FUNCTIONS(X)                                                       \
  X(ERR_get_error)                                                                                 \
  X(ERR_clear_error)                                                                               \
  X(ERR_error_string_n)                                                                            \
  X(BIO_new) X(BIO_free) X(BIO_ctrl) X(BIO_get_data) X(BIO_set_data) X(BIO_set_init)               \
      X(BIO_set_flags) X(BIO_clear_flags) X(BIO_meth_new) X(BIO_get_new_index)                     \
          X(BIO_meth_set_write_ex) X(BIO_meth_set_read_ex) X(BIO_meth_set_ctrl)                    \
              X(BIO_meth_set_create) X(BIO_new_mem_buf) X(BIO_s_secmem) X(a2i_IPADDRESS)           \
                  X(ASN1_OCTET_STRING_free) X(X509_VERIFY_PARAM_set1_ip_asc)                       \
                      X(X509_verify_cert_error_string) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free)        \
                          X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex)           \
                              X(EVP_sha256) X(EVP_sha512) X(EVP_PKEY_new_raw_public_key)           \
                              X(EVP_PKEY_new_raw_private_key)                                      \
                                  X(EVP_PKEY_get_raw_public_key) X(EVP_PKEY_free) X(EVP_PKEY_is_a) \
                                      X(EVP_PKEY_Q_keygen) X(EVP_DigestVerifyInit)                 \
                                          X(EVP_DigestVerify) X(EVP_DigestSignInit)                \
                                              X(EVP_DigestSign) X(PEM_read_bio_PrivateKey)         \
                                                  X(PEM_write_bio_PrivateKey) X(OPENSSL_cleanse)

#define LAUNCHER_OPENSSL_SSL_FUNCTIONS(X)                                                     \
  X(TLS_client_method)                                                                        \
  X(SSL_CTX_new)                                                                              \
  X(SSL_CTX_free)                                                                             \
  X(SSL_CTX_ctrl) X(SSL_CTX_set_verify) X(SSL_CTX_set_options)                                \
      X(SSL_CTX_set_default_read_buffer_len) X(SSL_CTX_set_default_verify_paths)              \
          X(SSL_CTX_load_verify_locations) X(SSL_new) X(SSL_free) X(SSL_ctrl) X(SSL_set_bio)  \
              X(SSL_get0_param) X(SSL_set1_host) X(SSL_set_connect_state) X(SSL_do_handshake) \
                  X(SSL_get_error) X(SSL_get_verify_result) X(SSL_write_ex) X(SSL_read_ex)    \
                      X(SSL_has_pending) X(SSL_is_init_finished) X(SSL_shutdown)  \
                          X(SSL_set_hostflags)

struct Api {
#define LAUNCHER_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
  LAUNCHER_OPENSSL_CRYPTO_FUNCTIONS(LAUNCHER_OPENSSL_POINTER)
  LAUNCHER_OPENSSL_SSL_FUNCTIONS(LAUNCHER_OPENSSL_POINTER)
#undef LAUNCHER_OPENSSL_POINTER
};

// Every function above, its libraries loaded by the first call (from any
// thread); null when they can't be loaded or lack one of them, which
// LoadError() then says. Later calls give the same answer.
const Api* Load();
std::string LoadError();

// The functions, for code that runs only once Load() has given them.
inline const Api& Ssl() { return *Load(); }

}  // namespace platform::openssl
