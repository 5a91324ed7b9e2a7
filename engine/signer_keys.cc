// The trusted signer keys: the SignerKeys list of the configuration block
// and the fallback to the launcher program's own key.
#include "engine/signer_keys.h"

#include <algorithm>

#include "core/ini_table.h"
#include "platform/file_signature.h"
#include "platform/signature.h"

namespace engine {

bool ParseSignerKeys(std::string_view text, std::vector<platform::PublicKey>* keys,
                     std::string* error) {
  std::vector<platform::PublicKey> parsed;
  for (std::string item : core::SplitList(text, ',')) {
    core::TrimSpaces(item);
    if (item.empty()) continue;
    platform::PublicKey key{};
    if (!platform::ParsePublicKeyHex(item, &key)) {
      *error = "\"" + item + "\" is not a public key (64 hexadecimal digits)";
      return false;
    }
    if (std::find(parsed.begin(), parsed.end(), key) == parsed.end()) parsed.push_back(key);
  }
  if (parsed.empty()) {
    *error = "the list names no key";
    return false;
  }
  if (parsed.size() > kMaxSignerKeys) {
    *error = "the list names " + std::to_string(parsed.size()) + " keys; at most " +
             std::to_string(kMaxSignerKeys) + " are allowed";
    return false;
  }
  *keys = std::move(parsed);
  return true;
}

std::string FormatSignerKeys(const std::vector<platform::PublicKey>& keys) {
  std::string text;
  for (const platform::PublicKey& key : keys) {
    if (!text.empty()) text += ',';
    text += platform::PublicKeyHex(key);
  }
  return text;
}

std::vector<platform::PublicKey> TrustedSignerKeys(
    const std::vector<platform::PublicKey>& block_keys, const std::string& program) {
  if (program.empty() ||
      platform::VerifyProgramFile(program, nullptr) != platform::SignatureState::kValid) {
    return {};
  }
  if (!block_keys.empty()) return block_keys;
  platform::PublicKey own{};
  if (!platform::ProgramSignerKey(program, &own)) return {};
  return {own};
}

}  // namespace engine
