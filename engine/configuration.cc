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

// The file name at the end of an address (or a list of mirrors): the text
// after its last "\" or else its last "/", cut before a "?" as the download
// client cuts it, so both name the same file.
std::string FileNameOf(const std::string& url) {
  size_t cut = url.rfind('\\');
  if (cut == std::string::npos) cut = url.rfind('/');
  std::string name = cut == std::string::npos ? url : url.substr(cut + 1);
  size_t query = name.find('?');
  if (query != std::string::npos) name.resize(query);
  return name;
}

}  // namespace

std::string Process::LocalCopy(const std::string& url) const {
  return configDir + "/" + FileNameOf(url);
}

// Sets the field of a server-side key, and the local copy of the four
// file keys.
void Process::SetFileKey(const std::string& key, const std::string& value) {
  if (key == "PatchInfo") {
    patchInfoUrl = value;
    patchInfoFile = LocalCopy(value);
  } else if (key == "URL") {
    webPageUrls = value;
  } else if (key == "ManualURL") {
    manualUrl = value;
  } else if (key == "ServerInfo") {
    serverInfoUrl = value;
    serverInfoFile = LocalCopy(value);
  } else if (key == "NewLauncher") {
    newLauncherUrl = value;
    newLauncherFile = LocalCopy(value);
  } else if (key == "NewDownloader") {
    newDownloaderUrl = value;
    newDownloaderFile = LocalCopy(value);
  }
}

bool Process::LoadConfiguration(const std::optional<std::string>& launcherPath) {
  launcherProgramPath = launcherPath ? *launcherPath : platform::OwnProgramPath();
  size_t slash = launcherProgramPath.rfind('/');
  installDir =
      slash == std::string::npos ? launcherProgramPath : launcherProgramPath.substr(0, slash + 1);
  configDir = installDir + core::AppName();

  LoadEmbeddedConfiguration();

  launcherIniPath = configDir + "/launcher.ini";
  if (!core::FileExists(launcherIniPath)) return false;
  const std::string* fields[] = {&patchInfoUrl,  &webPageUrls,    &manualUrl,
                                 &serverInfoUrl, &newLauncherUrl, &newDownloaderUrl};
  for (size_t i = 0; i < std::size(kServerKeys); ++i) {
    if (!fields[i]->empty()) continue;
    SetFileKey(kServerKeys[i],
               ReadProfileString(launcherIniPath, kLauncherSection, kServerKeys[i]));
  }
  std::string game = ReadProfileString(launcherIniPath, kLauncherSection, "GameExe");
  gameExePath = installDir + platform::ToNativePath(game);

  versionIniPath = configDir + "/version.ini";
  if (!core::FileExists(versionIniPath)) return false;
  localLauncherVersion = ReadProfileString(versionIniPath, kVersionSection, "LocalLauncher");
  localGameVersion = ReadProfileString(versionIniPath, kVersionSection, "LocalGame");
  localDownloaderVersion = ReadProfileString(versionIniPath, kVersionSection, "LocalDownloader");
  isMini = ReadProfileString(versionIniPath, kVersionSection, "IsMini").substr(0, 1) == "1";
  return true;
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
  signedPatchInfo = required && required->substr(0, 1) == "1";
}

bool Process::WriteVersionValue(const std::string& key, const std::string& value) {
  return WriteProfileString(versionIniPath, kVersionSection, key, value);
}

std::string Process::ReadPatchInfo(const std::string& key) const {
  return ReadProfileString(patchInfoFile, kVersionSection, key);
}

bool Process::SetLocalLauncherVersion(const std::string& version) {
  bool written = WriteVersionValue("LocalLauncher", version);
  localLauncherVersion = version;
  SendTextToWindow(ui::UM_LAUNCHER_VERSION, localLauncherVersion);
  return written;
}

bool Process::SetLocalGameVersion(const std::string& version) {
  bool written = WriteVersionValue("LocalGame", version);
  localGameVersion = version;
  SendTextToWindow(ui::UM_GAME_VERSION, localGameVersion);
  return written;
}

}  // namespace engine
