// Fetching the manifest and its blobs with download clients of their own
// (so the engine's client keeps the patch information), each ended after
// one round of its mirrors.
#include "engine/heal_fetch.h"

#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "core/text.h"
#include "engine/heal.h"
#include "engine/patch_info_trust.h"
#include "engine/process.h"
#include "net/http_socket.h"
#include "net/local_name.h"
#include "net/url.h"
#include "pack/manifest_scan.h"
#include "platform/file_signature.h"
#include "platform/file.h"
#include "platform/signature.h"

namespace engine {
namespace {

// A manifest larger than this is refused unread.
constexpr int64_t kMaxManifestBytes = int64_t{512} << 20;

std::vector<std::string> Items(std::string_view list) {
  std::vector<std::string> out;
  for (std::string item : core::SplitList(list, ',')) {
    core::TrimSpaces(item);
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
      item = item.substr(1, item.size() - 2);
    }
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ',';
    out += item.find(',') == std::string::npos ? item : "\"" + item + "\"";
  }
  return out;
}

// Downloads `url_list` once round its mirrors into the configuration
// folder, a stale copy removed first. True with `*path` set when a mirror
// delivered the whole file.
bool FetchOnce(Process& process, ui::Window& window, const std::string& url_list,
               std::string* path) {
  const net::DownloadSettings& settings = process.downloader().settings();
  std::string local = net::LocalFilePath(process.config().configDir, url_list);
  if (local.empty()) return false;
  platform::RemoveFile(local);
  net::HttpSocket client(settings);
  client.set_window(&window);
  // Asked for now, it must end: one round over the mirrors, then the
  // download gives up instead of waiting for a server for ever.
  client.set_round_limit(1);
  bool complete = false;
  {
    Process::SideDownload side(process, client);
    complete = client.Download(url_list, false) && client.Wait() == 1;
  }
  *path = client.local_path();
  return complete && !process.stop_requested();
}

// The one place where a manifest's detached signature is checked: it must be
// made for the manifest role and the block's channel by a key the launcher
// trusts, as the patch information's is.
bool ManifestSignatureHolds(const Process& process, const std::string& manifest_path,
                            const std::string& sig_path) {
  platform::SignatureScope scope{platform::kRoleManifest, process.config().channel};
  return platform::FileSignedByTrustedKey(manifest_path, sig_path, scope,
                                          TrustOf(process).keys);
}

// The trust check under SignedPatchInfo (see FetchManifest).
bool ManifestTrusted(Process& process, ui::Window& window, const std::string& url_list,
                     const std::string& path, std::string* error) {
  std::string named = process.ReadPatchInfo(kManifestDigestKey);
  core::TrimSpaces(named);
  if (!named.empty()) {
    std::string sha;
    uint64_t size = 0;
    if (pack::FileSha256(path, &sha, &size) && sha == core::AsciiLower(named)) return true;
    *error = "the manifest's SHA-256 is not the one the patch information names";
    return false;
  }
  std::string sig_path;
  bool fetched = FetchOnce(process, window, SignatureUrlList(url_list), &sig_path);
  bool holds = fetched && ManifestSignatureHolds(process, path, sig_path);
  if (!sig_path.empty()) platform::RemoveFile(sig_path);
  if (!holds) *error = "the manifest carries no valid signature of the launcher's signer";
  return holds;
}

}  // namespace

std::vector<std::string> MirrorListItems(std::string_view list) { return Items(list); }

std::string ManifestUrlList(std::string_view patch_info_url, std::string_view manifest_list) {
  std::vector<std::string> out;
  for (const std::string& item : Items(manifest_list)) {
    std::string url = net::ResolveRedirect(patch_info_url, item);
    net::UrlParts parts;
    if (!url.empty() && net::SplitUrl(url, &parts)) out.push_back(url);
  }
  return JoinList(out);
}

std::string BlobUrlList(const std::vector<std::string>& manifest_mirrors,
                        const std::string& sha256) {
  std::vector<std::string> out;
  for (const std::string& mirror : manifest_mirrors) {
    out.push_back(net::ResolveRedirect(mirror, "store/" + sha256.substr(0, 2) + "/" + sha256));
  }
  return JoinList(out);
}

bool FetchManifest(Process& process, ui::Window& window, const std::string& url_list,
                   pack::Manifest* manifest, std::string* error) {
  std::string path;
  if (!FetchOnce(process, window, url_list, &path)) {
    if (!path.empty()) platform::RemoveFile(path);
    *error = "the manifest could not be downloaded from " + url_list;
    return false;
  }
  bool ok =
      !process.config().signedPatchInfo || ManifestTrusted(process, window, url_list, path, error);
  std::string text;
  if (ok && !core::ReadFileBytes(path, &text, kMaxManifestBytes)) {
    *error = "the manifest could not be read";
    ok = false;
  }
  std::string parse_error;
  if (ok && !pack::ParseManifestText(text, manifest, &parse_error)) {
    *error = "the manifest is not sound: " + parse_error;
    ok = false;
  }
  platform::RemoveFile(path);
  return ok;
}

bool FetchBlob(Process& process, ui::Window& window, HealLines& lines,
               const std::vector<std::string>& mirrors, const std::string& sha256,
               std::string* path) {
  for (const std::string& mirror : mirrors) {
    if (process.stop_requested()) return false;
    std::string got;
    bool fetched = FetchOnce(process, window, BlobUrlList({mirror}, sha256), &got);
    std::string sha;
    uint64_t size = 0;
    if (fetched && pack::FileSha256(got, &sha, &size) && sha == sha256) {
      *path = got;
      return true;
    }
    if (!got.empty()) platform::RemoveFile(got);
    if (fetched)
      lines.Line("blob " + sha256 + " from " + mirror + " is damaged; trying the next mirror");
  }
  return false;
}

}  // namespace engine
