// Loading OpenSSL's libraries on first use and finding its functions.
#include "platform/posix/openssl_api.h"

#include <dlfcn.h>

namespace platform::openssl {
namespace {

// The libraries of the major version the program was built against.
static_assert(OPENSSL_VERSION_MAJOR == 3, "the library names below are OpenSSL 3's");
constexpr char kCryptoLibrary[] = "libcrypto.so.3";
constexpr char kSslLibrary[] = "libssl.so.3";

struct Loaded {
  Api api;
  bool complete = false;
  std::string error;
};

// Finds `name` in `library` and stores it in `*slot`; notes the first
// failure in `*error`.
template <typename Function>
void Bind(void* library, const char* name, Function* slot, std::string* error) {
  *slot = reinterpret_cast<Function>(dlsym(library, name));
  if (*slot == nullptr && error->empty()) error->append("no ").append(name);
}

Loaded LoadLibraries() {
  Loaded loaded;
  // Kept loaded for the rest of the process, as a linked library would be.
  void* crypto = dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
  void* ssl = crypto == nullptr ? nullptr : dlopen(kSslLibrary, RTLD_NOW | RTLD_LOCAL);
  if (ssl == nullptr) {
    const char* why = dlerror();
    loaded.error = why != nullptr ? why : "OpenSSL's libraries can't be loaded";
    return loaded;
  }
#define LAUNCHER_OPENSSL_BIND_CRYPTO(name) Bind(crypto, #name, &loaded.api.name, &loaded.error);
#define LAUNCHER_OPENSSL_BIND_SSL(name) Bind(ssl, #name, &loaded.api.name, &loaded.error);
  LAUNCHER_OPENSSL_CRYPTO_FUNCTIONS(LAUNCHER_OPENSSL_BIND_CRYPTO)
  LAUNCHER_OPENSSL_SSL_FUNCTIONS(LAUNCHER_OPENSSL_BIND_SSL)
#undef LAUNCHER_OPENSSL_BIND_CRYPTO
#undef LAUNCHER_OPENSSL_BIND_SSL
  loaded.complete = loaded.error.empty();
  return loaded;
}

const Loaded& Libraries() {
  static const Loaded loaded = LoadLibraries();
  return loaded;
}

}  // namespace

const Api* Load() { return Libraries().complete ? &Libraries().api : nullptr; }

std::string LoadError() { return Libraries().error; }

}  // namespace platform::openssl
