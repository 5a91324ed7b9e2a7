// Signed patch information: the serial rule, the check of a downloaded file
// and its signature, the signature's download, and the engine's step that
// accepts the file or asks Retry/Cancel.
#include "engine/patch_info_trust.h"

#include <algorithm>
#include <limits>

#include "core/exit_codes.h"
#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "core/format.h"
#include "engine/patch_info_rules.h"
#include "engine/process.h"
#include "engine/profile.h"
#include "engine/signer_keys.h"
#include "engine/small_fetch.h"
#include "net/http_socket.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/file_signature.h"
#include "platform/process.h"
#include "window/window.h"

namespace engine {
namespace {

constexpr char kVersionSection[] = "version";

// Fetches the signature, the mirror that served the file first, and checks
// the pair. A signature that no mirror has is a refusal like a wrong one;
// `*stopped` tells the stop request.
PatchInfoVerdict FetchAndCheck(Process& process, const std::string& sig_path, bool* stopped,
                               PatchInfoFacts* facts) {
  platform::RemoveFile(sig_path);  // a stale copy would pass for complete
  std::string mirrors =
      MirrorFirst(process.config().patchInfoUrl, process.downloader().completed_mirror());
  SmallFetch fetched =
      FetchSmallFile(process, SignatureUrlList(mirrors), platform::kFileSignatureSize);
  *stopped = fetched.result == DownloadResult::kStopped;
  if (*stopped) return PatchInfoVerdict::kNotTrusted;
  if (fetched.result != DownloadResult::kComplete) platform::RemoveFile(fetched.local_path);
  std::string recorded =
      ReadProfileString(process.config().versionIniPath, kVersionSection, kAcceptedSerialKey);
  return CheckPatchInfo(process.config().patchInfoFile, sig_path, TrustOf(process), recorded,
                        facts);
}

// The refusal box's text for a verdict.
std::string RefusalText(PatchInfoVerdict verdict, const PatchInfoFacts& facts,
                        const PatchInfoTrust& trust) {
  switch (verdict) {
    case PatchInfoVerdict::kOutdated:
      return core::GetText("PatchInfoOutdated");
    case PatchInfoVerdict::kExpired: {
      int64_t expires = 0;
      std::string when = ParseUtcTime(facts.expires, &expires) ? FormatUtcTime(expires)
                                                               : facts.expires;
      return core::SafeFormat(core::GetText("PatchInfoExpired"), {when});
    }
    case PatchInfoVerdict::kClockWrong:
      return core::SafeFormat(core::GetText("PatchInfoClockWrong"),
                              {FormatUtcTime(trust.now_seconds).substr(0, 10),
                               FormatUtcTime(trust.build_seconds).substr(0, 10)});
    case PatchInfoVerdict::kWeakDigest:
      return core::GetText("PatchInfoWeakDigest");
    default:
      return core::GetText("PatchInfoNotTrusted");
  }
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
                                const PatchInfoTrust& trust, std::string_view recorded_text,
                                PatchInfoFacts* facts) {
  platform::SignatureScope scope{platform::kRolePatchInfo, trust.channel};
  if (!platform::FileSignedByTrustedKey(info_path, sig_path, scope, trust.keys)) {
    return PatchInfoVerdict::kNotTrusted;
  }
  std::string text;
  if (!core::ReadFileBytes(info_path, &text, kMaxInformationFileBytes)) {
    return PatchInfoVerdict::kNotTrusted;
  }
  uint64_t serial = 0;
  PatchInfoVerdict verdict =
      CheckSerial(ProfileValue(text, kVersionSection, kPatchInfoSerialKey), recorded_text, &serial);
  if (verdict != PatchInfoVerdict::kAccepted) return verdict;
  std::string entry;
  if (!PatchDigestsAreSha256(text, &entry)) {
    platform::DebugOutput("patch information: no SHA-256 digest in \"" + entry + "\"\n");
    return PatchInfoVerdict::kWeakDigest;
  }
  facts->expires = ProfileValue(text, kVersionSection, kPatchInfoExpiresKey);
  switch (CheckExpiry(facts->expires, trust.now_seconds, trust.build_seconds)) {
    case Freshness::kExpired:
      return PatchInfoVerdict::kExpired;
    case Freshness::kClockWrong:
      return PatchInfoVerdict::kClockWrong;
    case Freshness::kFresh:
      break;
  }
  facts->serial = serial;
  return PatchInfoVerdict::kAccepted;
}

PatchInfoTrust TrustOf(const Process& process) {
  const Configuration& config = process.config();
  PatchInfoTrust trust;
  if (!config.signerKeysMalformed) {
    trust.keys = TrustedSignerKeys(config.signerKeys, config.launcherProgramPath);
  }
  if (trust.keys.empty()) {
    platform::DebugOutput(
        "signed files: no trusted key (the launcher's own signature doesn't hold, its "
        "SignerKeys is malformed, or the block names no SignerKeys where programs carry no "
        "key of their own)\n");
  }
  trust.channel = config.channel;
  trust.now_seconds = WallClockSeconds();
  trust.build_seconds = BuildDaySeconds();
  return trust;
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
    PatchInfoFacts facts;
    PatchInfoVerdict verdict = FetchAndCheck(process, sig_path, &stopped, &facts);
    if (stopped) return false;
    if (verdict == PatchInfoVerdict::kAccepted) {
      uint64_t recorded = 0;
      std::string text =
          ReadProfileString(process.config().versionIniPath, kVersionSection, kAcceptedSerialKey);
      if (!ParseSerial(text, &recorded) || facts.serial > recorded) {
        process.WriteVersionValue(kAcceptedSerialKey, std::to_string(facts.serial));
      }
      return true;
    }
    platform::DebugOutput("patch information refused: " + process.config().patchInfoFile + "\n");
    // Nothing of a refused file may be used later in this run or the next.
    platform::RemoveFile(process.config().patchInfoFile);
    platform::RemoveFile(sig_path);
    std::string text = RefusalText(verdict, facts, TrustOf(process));
    if (process.Ask(text, core::GetText("Error"), platform::Buttons::kRetryCancel) !=
        platform::Answer::kRetry) {
      platform::ExitNow(core::kExitCancelled);
    }
    if (process.DownloadStep(process.config().patchInfoUrl, false,
                             kMaxInformationFileBytes) != DownloadResult::kComplete) {
      return false;
    }
  }
}

}  // namespace engine
