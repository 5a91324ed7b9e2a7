// The signed server information step.
#include "engine/server_info_trust.h"

#include "core/file_helpers.h"
#include "core/launcher_table.h"
#include "engine/patch_info_trust.h"
#include "engine/process.h"
#include "engine/small_fetch.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/file_signature.h"

namespace engine {

bool FetchSignedServerInfo(Process& process, const std::string& copy_path) {
  const Configuration& config = process.config();
  SmallFetch file = FetchSmallFile(process, config.serverInfoUrl, kMaxInformationFileBytes);
  if (file.result == DownloadResult::kStopped) return false;
  bool trusted = false;
  std::string sig_path;
  if (file.result == DownloadResult::kComplete) {
    sig_path = file.local_path + ".sig";
    platform::RemoveFile(sig_path);  // a stale copy would pass for complete
    SmallFetch sig =
        FetchSmallFile(process, SignatureUrlList(MirrorFirst(config.serverInfoUrl, file.mirror)),
                       platform::kFileSignatureSize);
    if (sig.result == DownloadResult::kStopped) return false;
    platform::SignatureScope scope{platform::kRoleServerInfo, config.channel};
    trusted = sig.result == DownloadResult::kComplete && sig.local_path == sig_path &&
              platform::FileSignedByTrustedKey(file.local_path, sig_path, scope,
                                               TrustOf(process).keys);
  }
  std::string data;
  if (trusted && core::ReadFileBytes(file.local_path, &data, kMaxInformationFileBytes)) {
    platform::ReplaceFileAtomically(copy_path, data.data(), data.size());
  }
  // Only the saved copy is used; the download and its signature go.
  if (!file.local_path.empty()) platform::RemoveFile(file.local_path);
  if (!sig_path.empty()) platform::RemoveFile(sig_path);
  if (trusted) return true;
  platform::DebugOutput("server information refused: " + config.serverInfoUrl + "\n");
  process.Ask(core::GetText("ServerInfoNotTrusted"), core::GetText("Warning"),
              platform::Buttons::kOk);
  return true;
}

}  // namespace engine
