// The engine's configuration: folders and file names of the installation,
// the embedded block and launcher.ini (section "Launcher"), version.ini
// (section "version"), and recording new installed versions.
#include <algorithm>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "engine/embedded_config.h"
#include "engine/patch_info_trust.h"
#include "engine/process.h"
#include "engine/profile.h"
#include "net/local_name.h"
#include "platform/file.h"
#include "platform/process.h"
#include "window/notifications.h"
#include "window/window.h"

namespace engine {
namespace {

constexpr char kLauncherSection[] = "Launcher";
constexpr char kVersionSection[] = "version";
// The block is appended at the end of the program (only a signature trailer
// follows it), so the tail is enough to find it.
constexpr int64_t kBlockSearchBytes = 4 << 20;

// The six server-side keys, in the order they are read.
constexpr const char* kServerKeys[] = {"PatchInfo",  "URL",         "ManualURL",
                                       "ServerInfo", "NewLauncher", "NewDownloader"};

// The last bytes of a file (at most kBlockSearchBytes); empty on failure.
std::vector<uint8_t> ReadTail(const std::string& path) {
  platform::File file =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  if (!file.valid()) return {};
  int64_t size = file.Size();
  if (size <= 0) return {};
  int64_t start = std::max<int64_t>(0, size - kBlockSearchBytes);
  std::vector<uint8_t> tail(static_cast<size_t>(size - start));
  if (file.ReadAt(static_cast<uint64_t>(start), tail.data(), tail.size()) !=
      static_cast<int64_t>(tail.size())) {
    return {};
  }
  return tail;
}

}  // namespace

// The download client names the file it writes by the same rule, so the
// engine reads what was downloaded.
std::string Process::LocalCopy(const std::string& url) const {
  return net::LocalFilePath(config_.configDir, url);
}

// Sets the field of a server-side key, and the local copy of the four
// file keys.
void Process::SetFileKey(const std::string& key, const std::string& value) {
  if (key == "PatchInfo") {
    config_.patchInfoUrl = value;
    config_.patchInfoFile = LocalCopy(value);
  } else if (key == "URL") {
    config_.webPageUrls = value;
  } else if (key == "ManualURL") {
    config_.manualUrl = value;
  } else if (key == "ServerInfo") {
    config_.serverInfoUrl = value;
    config_.serverInfoFile = LocalCopy(value);
  } else if (key == "NewLauncher") {
    config_.newLauncherUrl = value;
    config_.newLauncherFile = LocalCopy(value);
  } else if (key == "NewDownloader") {
    config_.newDownloaderUrl = value;
    config_.newDownloaderFile = LocalCopy(value);
  }
}

bool Process::LoadConfiguration(const std::optional<std::string>& launcherPath) {
  config_.launcherProgramPath = launcherPath ? *launcherPath : platform::OwnProgramPath();
  size_t slash = config_.launcherProgramPath.rfind('/');
  config_.installDir = slash == std::string::npos
                           ? config_.launcherProgramPath
                           : config_.launcherProgramPath.substr(0, slash + 1);
  config_.configDir = config_.installDir + core::AppName();
  // Both paths are known even when a file is missing: the replacement mode
  // records its version in version.ini whatever launcher.ini holds.
  config_.launcherIniPath = config_.configDir + "/launcher.ini";
  config_.versionIniPath = config_.configDir + "/version.ini";

  LoadEmbeddedConfiguration();

  if (!core::FileExists(config_.launcherIniPath)) return Unusable(config_.launcherIniPath, "");
  const std::string* fields[] = {&config_.patchInfoUrl,   &config_.webPageUrls,
                                 &config_.manualUrl,      &config_.serverInfoUrl,
                                 &config_.newLauncherUrl, &config_.newDownloaderUrl};
  for (size_t i = 0; i < std::size(kServerKeys); ++i) {
    if (!fields[i]->empty()) continue;
    SetFileKey(kServerKeys[i],
               ReadProfileString(config_.launcherIniPath, kLauncherSection, kServerKeys[i]));
  }
  std::string game = ReadProfileString(config_.launcherIniPath, kLauncherSection, "GameExe");
  config_.gameExePath = config_.installDir + platform::ToNativePath(game);

  if (!core::FileExists(config_.versionIniPath)) return Unusable(config_.versionIniPath, "");
  state_.localLauncherVersion =
      ReadProfileString(config_.versionIniPath, kVersionSection, "LocalLauncher");
  state_.localGameVersion = ReadProfileString(config_.versionIniPath, kVersionSection, "LocalGame");
  state_.localDownloaderVersion =
      ReadProfileString(config_.versionIniPath, kVersionSection, "LocalDownloader");
  config_.isMini =
      ReadProfileString(config_.versionIniPath, kVersionSection, "IsMini").substr(0, 1) == "1";

  // Files that exist but can't drive an update (empty, not INI, without
  // their section or the patch information address) say so instead of
  // ending the run without a word.
  if (!ProfileFileHasSection(config_.launcherIniPath, kLauncherSection)) {
    return Unusable(config_.launcherIniPath, std::string("[") + kLauncherSection + "]");
  }
  if (config_.patchInfoUrl.empty()) return Unusable(config_.launcherIniPath, "PatchInfo");
  if (!ProfileFileHasSection(config_.versionIniPath, kVersionSection)) {
    return Unusable(config_.versionIniPath, std::string("[") + kVersionSection + "]");
  }
  return true;
}

std::string Process::ConfigurationProblem() const {
  if (config_.loaded) return "";
  if (config_.missingSetting.empty()) return config_.faultyFile + ": missing";
  return config_.faultyFile + ": no " + config_.missingSetting;
}

bool Process::Unusable(const std::string& file, const std::string& missing) {
  config_.faultyFile = file;
  config_.missingSetting = missing;
  return false;
}

void Process::LoadEmbeddedConfiguration() {
  std::string source = options_.embedded_config_source.empty() ? platform::OwnProgramPath()
                                                               : options_.embedded_config_source;
  std::vector<uint8_t> tail = ReadTail(source);
  std::string text;
  if (tail.empty() || !ReadConfigBlock(tail.data(), tail.size(), &text)) return;
  core::IniTable table;
  if (!table.LoadText(text.data(), text.size())) return;
  for (const char* key : kServerKeys) {
    const std::string* value = table.Find(kLauncherSection, key);
    SetFileKey(key, value ? *value : std::string());
  }
  // Only the block, which the program's signature covers, can require
  // signed patch information; launcher.ini is never asked.
  const std::string* required = table.Find(kLauncherSection, kSignedPatchInfoKey);
  config_.signedPatchInfo = required && required->substr(0, 1) == "1";
}

bool Process::WriteVersionValue(const std::string& key, const std::string& value) {
  return WriteProfileString(config_.versionIniPath, kVersionSection, key, value);
}

std::string Process::ReadPatchInfo(const std::string& key) const {
  return ReadProfileString(config_.patchInfoFile, kVersionSection, key);
}

bool Process::SetLocalLauncherVersion(const std::string& version) {
  bool written = WriteVersionValue("LocalLauncher", version);
  state_.localLauncherVersion = version;
  SendTextToWindow(ui::UM_LAUNCHER_VERSION, state_.localLauncherVersion);
  return written;
}

bool Process::SetLocalGameVersion(const std::string& version) {
  bool written = WriteVersionValue("LocalGame", version);
  state_.localGameVersion = version;
  SendTextToWindow(ui::UM_GAME_VERSION, state_.localGameVersion);
  return written;
}

bool Process::SetLocalDownloaderVersion(const std::string& version) {
  bool written = WriteVersionValue("LocalDownloader", version);
  state_.localDownloaderVersion = version;
  return written;
}

}  // namespace engine
