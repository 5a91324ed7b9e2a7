// The signer keys a launcher trusts: the configuration block's SignerKeys
// (up to four Ed25519 public keys, so a key can be rotated out), or, where
// the block names none, the key that signed the launcher program itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ed25519.h"

namespace engine {

// Keys of section [Launcher] of the configuration block.
inline constexpr char kSignerKeysKey[] = "SignerKeys";
inline constexpr char kChannelKey[] = "Channel";
inline constexpr char kAllowPlainPageKey[] = "AllowPlainPage";
inline constexpr size_t kMaxSignerKeys = 4;

// Reads a SignerKeys value: public keys of 64 hexadecimal digits separated
// by commas (blanks around them dropped). A key given twice counts once.
// False with `*error` set for a malformed key, an empty list or more than
// kMaxSignerKeys distinct keys; `*keys` is left alone then.
bool ParseSignerKeys(std::string_view text, std::vector<platform::PublicKey>* keys,
                     std::string* error);

// The value for SignerKeys: the keys in lower-case hexadecimal, in order,
// separated by commas.
std::string FormatSignerKeys(const std::vector<platform::PublicKey>& keys);

// The keys that files and programs must be signed by, for the launcher
// program file `program` whose configuration block lists `block_keys`:
// nothing when the program's own signature doesn't hold (an unsigned
// block protects nothing), else `block_keys` when it holds any, else the
// key of the program's own trailer (none where programs carry the system's
// code signature instead: Windows needs SignerKeys). Any thread.
std::vector<platform::PublicKey> TrustedSignerKeys(
    const std::vector<platform::PublicKey>& block_keys, const std::string& program);

}  // namespace engine
