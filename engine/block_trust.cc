// The block's trust settings and the news page rule.
#include "engine/block_trust.h"

#include "core/ini_table.h"
#include "engine/process.h"
#include "engine/signer_keys.h"
#include "platform/debug.h"

namespace engine {
namespace {

constexpr char kSection[] = "Launcher";

bool IsPlainHttp(const std::string& url) {
  static constexpr char kScheme[] = "http://";
  if (url.size() < sizeof kScheme - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
    char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] + 32) : url[i];
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

void ReadBlockTrust(const core::IniTable& block, Configuration* config) {
  if (const std::string* keys = block.Find(kSection, kSignerKeysKey)) {
    std::string error;
    if (!ParseSignerKeys(*keys, &config->signerKeys, &error)) {
      platform::DebugOutput("configuration block: SignerKeys: " + error + "; nothing is trusted\n");
      config->signerKeys.clear();
      config->signerKeysMalformed = true;
    }
  }
  const std::string* channel = block.Find(kSection, kChannelKey);
  config->channel = channel ? *channel : std::string();
  const std::string* plain = block.Find(kSection, kAllowPlainPageKey);
  config->allowPlainPage = plain && plain->substr(0, 1) == "1";
}

std::string AllowedPageUrls(const Configuration& config) {
  if (!config.signedPatchInfo || config.allowPlainPage) return config.webPageUrls;
  std::string out;
  for (std::string item : core::SplitList(config.webPageUrls, ',')) {
    core::TrimSpaces(item);
    if (item.empty()) continue;
    if (IsPlainHttp(item)) {
      platform::DebugOutput("news page not shown (plain http without AllowPlainPage=1): " + item +
                            "\n");
      continue;
    }
    if (!out.empty()) out += ',';
    out += item.find(',') != std::string::npos ? "\"" + item + "\"" : item;
  }
  return out;
}

}  // namespace engine
