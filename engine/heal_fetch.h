// The downloads of a check or repair: the manifest named by the patch
// information file (with its trust check) and the blobs of its content
// store, each over the manifest's mirrors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/manifest.h"

namespace ui {
class Window;
}

namespace engine {

class Process;
class HealLines;

// The key of section "version" of the patch information file that names
// the manifest (a mirror list; each item absolute or relative to the patch
// information's own address), and the one that names its SHA-256.
inline constexpr char kManifestKey[] = "manifest";
inline constexpr char kManifestDigestKey[] = "manifest_sha256";

// The manifest's mirror list: every item of `manifest_list` resolved
// against `patch_info_url` (the address the patch information came from).
// "" when no item resolves.
std::string ManifestUrlList(std::string_view patch_info_url, std::string_view manifest_list);

// The items of a mirror list, without blanks and protecting quotes.
std::vector<std::string> MirrorListItems(std::string_view list);

// The mirror list of a blob: "store/xx/<sha256>" beside each manifest mirror.
std::string BlobUrlList(const std::vector<std::string>& manifest_mirrors,
                        const std::string& sha256);

// Fetches the manifest over `url_list`, checks it as the configuration
// requires (under SignedPatchInfo, its SHA-256 must be the one the accepted
// patch information names, or, when that names none, its ".sig" must be
// from the launcher's signer), and parses it. False, with `*error` saying
// why for the player, when it can't be fetched, isn't trusted or doesn't
// parse; nothing of a refused manifest is kept. Each download gives up
// after one round of its mirrors; `window` gets its notifications. Main
// thread or the engine's worker.
bool FetchManifest(Process& process, ui::Window& window, const std::string& url_list,
                   pack::Manifest* manifest, std::string* error);

// Fetches the blob `sha256` over its mirrors into the configuration folder
// and checks it: a copy whose SHA-256 differs is deleted and the next
// mirror tried, once each (said on `lines`). True with `*path` set to the
// checked copy. Main thread or the engine's worker.
bool FetchBlob(Process& process, ui::Window& window, HealLines& lines,
               const std::vector<std::string>& mirrors, const std::string& sha256,
               std::string* path);

}  // namespace engine
