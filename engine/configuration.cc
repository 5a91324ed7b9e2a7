// The engine's configuration: folders and file names of the installation,
// the embedded block and launcher.ini (section "Launcher"), version.ini
// (section "version"), and recording new installed versions.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "engine/block_trust.h"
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

// The program's bytes from its configuration block to its end; empty when
// there is none or on failure. The tail (at most kBlockSearchBytes) is
// searched backwards in pieces through one small buffer: the program is
// read at every start, before the window shows, and most of its tail is
// code that holds no block.
std::vector<uint8_t> ReadBlockFromTail(const std::string& path) {
  constexpr int64_t kPiece = 64 << 10;
  platform::File file =
      platform::OpenFile(path, platform::Access::kRead, platform::Disposition::kOpenExisting);
  if (!file.valid()) return {};
  int64_t size = file.Size();
  if (size < static_cast<int64_t>(kConfigHeaderSize)) return {};
  int64_t floor = std::max<int64_t>(0, size - kBlockSearchBytes);
  // Candidates start at most kConfigHeaderSize bytes before the end, so
  // that the size field fits.
  int64_t end = size - static_cast<int64_t>(kConfigHeaderSize) + 1;
  std::vector<uint8_t> piece(static_cast<size_t>(kPiece) + kConfigMarkerSize);
  const std::boyer_moore_horspool_searcher searcher(ConfigMarker(),
                                                    ConfigMarker() + kConfigMarkerSize);
  while (end > floor) {
    int64_t start = std::max(floor, end - kPiece);
    // The piece reaches past its last candidate by the rest of a marker.
    auto length = static_cast<size_t>(end - start) + kConfigMarkerSize - 1;
    if (file.ReadAt(static_cast<uint64_t>(start), piece.data(), length) !=
        static_cast<int64_t>(length)) {
      return {};
    }
    // The last marker that starts in this piece's part of the tail.
    const uint8_t* const stop = piece.data() + length;
    const uint8_t* last = nullptr;
    for (const uint8_t* from = piece.data();;) {
      const uint8_t* found = searcher(from, stop).first;
      if (found == stop) break;
      last = found;
      from = found + 1;
    }
    if (last != nullptr) {
      int64_t at = start + (last - piece.data());
      // A size no block can have: the marker is the program's own (its code
      // holds it), not a block's, and there is nothing more to read.
      uint8_t field[4];
      if (file.ReadAt(static_cast<uint64_t>(at) + kConfigMarkerSize, field, sizeof field) !=
          static_cast<int64_t>(sizeof field)) {
        return {};
      }
      uint32_t unpacked = static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
                          static_cast<uint32_t>(field[2]) << 16 |
                          static_cast<uint32_t>(field[3]) << 24;
      if (unpacked == 0 || unpacked > kMaxConfigTextBytes) return {};
      std::vector<uint8_t> block(static_cast<size_t>(size - at));
      if (file.ReadAt(static_cast<uint64_t>(at), block.data(), block.size()) !=
          static_cast<int64_t>(block.size())) {
        return {};
      }
      return block;
    }
    end = start;
  }
  return {};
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
  config_.webPageUrls = AllowedPageUrls(config_);
  std::string game = ReadProfileString(config_.launcherIniPath, kLauncherSection, "GameExe");
  config_.gameExePath = config_.installDir + platform::ToNativePath(game);
  config_.keepPatches =
      ReadProfileString(config_.launcherIniPath, kLauncherSection, "KeepPatches").substr(0, 1) ==
      "1";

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
  // Without a game program the update would run to its end only for the
  // start to fail: said before any download.
  if (game.empty()) return Unusable(config_.launcherIniPath, "GameExe");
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
  std::vector<uint8_t> block = ReadBlockFromTail(source);
  std::string text;
  if (block.empty() || !ReadConfigBlock(block.data(), block.size(), &text)) return;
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
  // Healing across a patch chain is the operator's choice, made where the
  // program's signature covers it.
  const std::string* heal_across = table.Find(kLauncherSection, "HealAcross");
  config_.healAcross = heal_across && heal_across->substr(0, 1) == "1";
  ReadBlockTrust(table, &config_);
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
