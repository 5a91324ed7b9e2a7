// The version checks and the patch list: which launcher, downloader and game
// versions are published, and which patch leads on from the installed game.
#include "engine/version_check.h"

#include "core/exit_codes.h"
#include "core/format.h"
#include "core/ini_table.h"
#include "core/launcher_table.h"
#include "core/text.h"
#include "engine/process.h"
#include "engine/profile.h"
#include "platform/debug.h"
#include "engine/user_texts.h"
#include "platform/process.h"
#include "window/notifications.h"

namespace engine {

bool GameVersionBefore(std::string_view local, std::string_view latest) {
  return core::Utf8ToUtf16(local) < core::Utf8ToUtf16(latest);
}

bool ParsePatchEntry(std::string_view value, std::string* target, std::string* digest) {
  size_t open = value.find('[');
  if (value.empty() || open == std::string_view::npos) return false;
  size_t close = value.find(']', open + 1);
  if (close == std::string_view::npos) return false;
  *target = std::string(value.substr(0, open));
  core::TrimSpaces(*target);
  std::string hex(value.substr(open + 1, close - open - 1));
  core::TrimSpaces(hex);
  *digest = core::AsciiLower(hex);
  return true;
}

bool IsSafeVersion(std::string_view version) {
  for (char c : version) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string BuildPatchUrl(std::string_view url, std::string_view prefix, std::string_view from,
                          std::string_view to, std::string_view suffix) {
  std::string name;
  name.append(prefix).append("(").append(from).append("-").append(to);
  name.append(").").append(suffix);
  // Mirrors: the patch's address on each, as a list the download client
  // tries in turn. A list item can't hold a '"' (it only toggles quoting),
  // so one is escaped as an address would have it anyway.
  std::vector<std::string> mirrors = core::SplitList(url, ',');
  if (mirrors.empty()) mirrors.emplace_back();  // no address: the name alone, as ever
  std::string out;
  for (const std::string& mirror : mirrors) {
    std::string item;
    for (char c : mirror + name) item += c == '"' ? std::string("%22") : std::string(1, c);
    if (item.find(',') != std::string::npos) item = "\"" + item + "\"";
    out.append(out.empty() ? "" : ",").append(item);
  }
  return out;
}

bool Process::CheckPublishedVersions() {
  std::string refused;
  for (const char* key : {"latest_launch", "latest_game", "latest_downloader"}) {
    if (refused.empty() && !IsSafeVersion(ReadPatchInfo(key))) refused = key;
  }
  // A self-update records latest_launch as the new launcher's version: it
  // needs one (an empty token would vanish from the hand-over line).
  std::string launcher = ReadPatchInfo("latest_launch");
  if (refused.empty() && launcher.empty() && launcher != state_.localLauncherVersion) {
    refused = "latest_launch";
  }
  for (const auto& [from, value] : ReadProfileSection(config_.patchInfoFile, "patch")) {
    std::string target, digest;
    bool unsafe = !IsSafeVersion(from) || (ParsePatchEntry(value, &target, &digest) &&
                                           (target.empty() || !IsSafeVersion(target)));
    if (refused.empty() && unsafe) refused = "[patch] " + from;
  }
  if (refused.empty()) return true;
  platform::DebugOutput("patch information refused: unusable version in " + refused + "\n");
  std::string text = core::SafeFormat(GetText(kUnsafeVersion), {config_.patchInfoFile, refused});
  EndBecause(text);
  Ask(text, core::GetText("Error"), platform::Buttons::kOk);
  return false;
}

bool Process::CheckLauncherVersion() {
  state_.latestLauncherVersion = ReadPatchInfo("latest_launch");
  SendTextToWindow(ui::UM_LATEST_LAUNCHER_VERSION, state_.latestLauncherVersion);
  return state_.latestLauncherVersion != state_.localLauncherVersion;
}

bool Process::CheckDownloaderVersion() {
  state_.latestDownloaderVersion = ReadPatchInfo("latest_downloader");
  return state_.latestDownloaderVersion != state_.localDownloaderVersion;
}

int Process::PrepareNextPatch() {
  state_.latestGameVersion = ReadPatchInfo("latest_game");
  SendTextToWindow(ui::UM_LATEST_GAME_VERSION, state_.latestGameVersion);
  if (!GameVersionBefore(state_.localGameVersion, state_.latestGameVersion)) {
    state_.patchTargetVersion.clear();
    state_.patchUrl.clear();
    state_.patchDigest.clear();
    return 0;
  }
  std::string url = ReadPatchInfo("url");
  std::string prefix = ReadPatchInfo("prefix");
  std::string suffix = ReadPatchInfo("suffix");
  std::string entry = ReadProfileString(config_.patchInfoFile, "patch", state_.localGameVersion);
  if (ParsePatchEntry(entry, &state_.patchTargetVersion, &state_.patchDigest)) {
    state_.patchUrl =
        BuildPatchUrl(url, prefix, state_.localGameVersion, state_.patchTargetVersion, suffix);
    return 1;
  }
  // A line that is there but can't be read is the operator's to fix: named.
  patch_missing_detail_ =
      entry.empty() ? ""
                    : core::SafeFormat(GetText(kPatchLineBad), {state_.localGameVersion, entry});
  return kNoPatchPath;
}

void Process::ReportPatchNotFound(const std::string& detail) {
  // No way on from the installed version: send the player to the page
  // where the full game can be fetched.
  std::string text = core::GetText("PatchNotFound");
  if (!detail.empty()) text = detail + "\n\n" + text;
  Ask(text, core::GetText("Error"), platform::Buttons::kOk);
  if (!config_.manualUrl.empty()) platform::OpenInBrowser(config_.manualUrl);
  platform::ExitNow(core::kExitNoPatchPath);
}

}  // namespace engine
