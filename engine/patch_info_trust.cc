// Signed patch information: the serial rule, the check of a downloaded file
// and its signature, the signature's download, and the engine's step that
// accepts the file or asks Retry/Cancel.
#include "engine/patch_info_trust.h"

#include <algorithm>
#include <limits>

#include "core/exit_codes.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "engine/process.h"
#include "engine/profile.h"
#include "net/http_socket.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/signature.h"
#include "window/window.h"

namespace engine {
namespace {

constexpr char kVersionSection[] = "version";

// The window of the signature's own download client. It shows nothing (a
// record of 112 bytes needs no progress) but counts the client's attempts:
// the client tries its mirrors round and round without end, and a
// signature that no mirror has must instead end in the refusal box. After
// more attempts than one whole round can take (every mirror with its
// longest redirect chain) it sets the client's abort flag.
class AttemptLimit : public ui::Window {
 public:
  AttemptLimit(net::HttpSocket* client, size_t limit)
      : client_(client), limit_(limit), try_connect_(core::GetText("TryConnect")) {}

 protected:
  void DoPost(ui::Notification n) override {
    if (n.message != ui::UM_STATUS_TEXT || n.text != try_connect_) return;
    if (++attempts_ > limit_) client_->set_abort(true);
  }
  int64_t DoSend(ui::Notification) override { return 0; }

 private:
  net::HttpSocket* client_;
  size_t limit_;
  size_t attempts_ = 0;  // the download thread alone counts
  std::string try_connect_;
};

// Downloads the signature list with a client of its own, so that its abort
// flag is never the engine's. kAbandoned when no mirror had it.
DownloadResult FetchSignature(Process& process, const std::string& url_list) {
  const net::DownloadSettings& settings = process.downloader().settings();
  net::HttpSocket client(settings);
  size_t mirrors = core::SplitList(url_list, ',').size();
  AttemptLimit limit(&client, mirrors * static_cast<size_t>(settings.max_redirects + 1));
  client.set_window(&limit);
  // The stop request aborts this client too, so the wait needn't poll.
  Process::SideDownload side(process, client);
  if (!client.Download(url_list, false)) return DownloadResult::kAbandoned;
  client.Wait();
  if (process.stop_requested()) return DownloadResult::kStopped;
  return client.result() == 1 ? DownloadResult::kComplete : DownloadResult::kAbandoned;
}

// Fetches the signature and checks the pair. A signature that no mirror
// has is a refusal like a wrong one; `*stopped` tells the stop request.
PatchInfoVerdict FetchAndCheck(Process& process, const std::string& sig_path, bool* stopped,
                               uint64_t* serial) {
  platform::RemoveFile(sig_path);  // a stale copy would pass for complete
  DownloadResult fetched = FetchSignature(process, SignatureUrlList(process.config().patchInfoUrl));
  *stopped = fetched == DownloadResult::kStopped;
  if (*stopped) return PatchInfoVerdict::kNotTrusted;
  std::string recorded =
      ReadProfileString(process.config().versionIniPath, kVersionSection, kAcceptedSerialKey);
  return CheckPatchInfo(process.config().patchInfoFile, sig_path,
                        process.config().launcherProgramPath, recorded, serial);
}

}  // namespace

bool ParseSerial(std::string_view text, uint64_t* serial) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string_view::npos) return false;
  text = text.substr(begin, end - begin + 1);
  if (text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *serial = value;
  return true;
}

PatchInfoVerdict CheckSerial(std::string_view serial_text, std::string_view recorded_text,
                             uint64_t* serial) {
  uint64_t offered = 0;
  if (!ParseSerial(serial_text, &offered)) return PatchInfoVerdict::kOutdated;
  uint64_t recorded = 0;
  if (!ParseSerial(recorded_text, &recorded)) recorded = 0;
  if (offered < recorded) return PatchInfoVerdict::kOutdated;
  *serial = offered;
  return PatchInfoVerdict::kAccepted;
}

PatchInfoVerdict CheckPatchInfo(const std::string& info_path, const std::string& sig_path,
                                const std::string& reference_program,
                                std::string_view recorded_text, uint64_t* serial) {
  if (reference_program.empty() ||
      !platform::FileSignedBySameSigner(info_path, sig_path, reference_program)) {
    return PatchInfoVerdict::kNotTrusted;
  }
  std::string serial_text = ReadProfileString(info_path, kVersionSection, kPatchInfoSerialKey);
  return CheckSerial(serial_text, recorded_text, serial);
}

std::string SignatureUrlList(std::string_view url_list) {
  std::string out;
  for (std::string item : core::SplitList(url_list, ',')) {
    // Trimmed as an address is read (blanks at both ends, line ends at the
    // end), so that ".sig" lands inside the address and not after a blank.
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t\r\n");
    if (first == std::string::npos || last == std::string::npos || last < first) continue;
    item = item.substr(first, last - first + 1);
    // ".sig" goes at the end of the path, before a query or fragment; an
    // address without a path gets "/.sig" after its host, so the signature
    // is always asked of the same host.
    size_t scheme = item.find("://");
    size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    size_t path = std::min(item.find_first_of("/\\?#", host), item.size());
    bool has_path = path < item.size() && (item[path] == '/' || item[path] == '\\');
    size_t tail = std::min(item.find_first_of("?#", path), item.size());
    item.insert(has_path ? tail : path, has_path ? ".sig" : "/.sig");
    if (!out.empty()) out += ',';
    bool quote = item.find(',') != std::string::npos;
    out += quote ? "\"" + item + "\"" : item;
  }
  return out;
}

bool AcceptPatchInformation(Process& process) {
  if (!process.config().signedPatchInfo) return true;
  const std::string sig_path = process.config().patchInfoFile + ".sig";
  for (;;) {
    bool stopped = false;
    uint64_t serial = 0;
    PatchInfoVerdict verdict = FetchAndCheck(process, sig_path, &stopped, &serial);
    if (stopped) return false;
    if (verdict == PatchInfoVerdict::kAccepted) {
      uint64_t recorded = 0;
      std::string text =
          ReadProfileString(process.config().versionIniPath, kVersionSection, kAcceptedSerialKey);
      if (!ParseSerial(text, &recorded) || serial > recorded) {
        process.WriteVersionValue(kAcceptedSerialKey, std::to_string(serial));
      }
      return true;
    }
    platform::DebugOutput("patch information refused: " + process.config().patchInfoFile + "\n");
    // Nothing of a refused file may be used later in this run or the next.
    platform::RemoveFile(process.config().patchInfoFile);
    platform::RemoveFile(sig_path);
    const char* key =
        verdict == PatchInfoVerdict::kOutdated ? "PatchInfoOutdated" : "PatchInfoNotTrusted";
    if (process.Ask(core::GetText(key), core::GetText("Error"), platform::Buttons::kRetryCancel) !=
        platform::Answer::kRetry) {
      platform::ExitNow(core::kExitCancelled);
    }
    if (process.DownloadStep(process.config().patchInfoUrl, false) != DownloadResult::kComplete) {
      return false;
    }
  }
}

}  // namespace engine
