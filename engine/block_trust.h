// The trust settings of the configuration block: SignerKeys, Channel and
// AllowPlainPage read into the engine's configuration, and the news page
// addresses that signed installations may show.
#pragma once

#include <string>

namespace core {
class IniTable;
}

namespace engine {

struct Configuration;

// Reads SignerKeys (signer_keys.h), Channel and AllowPlainPage (a value
// starting with "1") of section [Launcher] of the block into `config`. A
// malformed SignerKeys sets signerKeysMalformed, so nothing is trusted.
void ReadBlockTrust(const core::IniTable& block, Configuration* config);

// The news page address list as it may be shown: with signed patch
// information and without AllowPlainPage, the plain "http://" addresses
// are dropped (a page can't be signed, and a plain one can be changed on
// the way); otherwise the list unchanged.
std::string AllowedPageUrls(const Configuration& config);

}  // namespace engine
