// launcher-tool embed-config and show-config.
#include "tools/launcher_tool/config_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "core/text.h"
#include "engine/embedded_config.h"
#include "engine/signer_keys.h"
#include "platform/file.h"
#include "platform/signature.h"
#include "tools/launcher_tool/arguments.h"
#include "tools/launcher_tool/tool_common.h"

namespace tools {
namespace {

// Program files larger than this are not read.
constexpr int64_t kMaxProgramBytes = 1ll << 30;

int Usage() {
  std::fputs(
      "usage: launcher-tool embed-config PROGRAM INI [-o OUT]\n"
      "       launcher-tool show-config PROGRAM\n",
      stderr);
  return kUsage;
}

// The INI text as the block holds it: UTF-16LE with its byte-order mark. A
// file that is UTF-16LE already is taken as it is, anything else as UTF-8.
std::string ToBlockText(const std::string& ini) {
  if (ini.size() >= 2 && ini[0] == '\xFF' && ini[1] == '\xFE') return ini;
  std::string_view utf8 = ini;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return std::string("\xFF\xFE") + core::Utf8ToUtf16LeBytes(utf8);
}

// Where the program's own bytes end: before an appended block (one that
// really unpacks; the program's code may hold the marker too) and before a
// signature trailer.
size_t ProgramEnd(const std::string& program, bool* had_block, bool* had_signature) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(program.data());
  size_t end = program.size();
  *had_block = false;
  *had_signature = false;
  std::string text;
  int64_t at = engine::FindConfigBlock(bytes, end);
  if (at >= 0 && engine::ReadConfigBlock(bytes, end, &text)) {
    *had_block = true;
    *had_signature = end - static_cast<size_t>(at) > platform::kSignatureTrailerSize &&
                     std::memcmp(bytes + end - 8, platform::kSignatureMagic, 8) == 0;
    return static_cast<size_t>(at);
  }
  if (end >= platform::kSignatureTrailerSize &&
      std::memcmp(bytes + end - 8, platform::kSignatureMagic, 8) == 0) {
    *had_signature = true;
    end -= platform::kSignatureTrailerSize;
  }
  return end;
}

void WarnAboutKeys(const std::string& block_text) {
  core::IniTable table;
  if (!table.LoadText(block_text.data(), block_text.size())) return;
  int found = 0;
  for (const char* key :
       {"PatchInfo", "URL", "ManualURL", "ServerInfo", "NewLauncher", "NewDownloader"}) {
    if (table.Find("Launcher", key)) ++found;
  }
  const std::string* signed_info = table.Find("Launcher", "SignedPatchInfo");
  if (signed_info) {
    ++found;
    if (*signed_info != "0" && *signed_info != "1") {
      Complain("warning: SignedPatchInfo is \"" + *signed_info +
               "\"; only a value starting with 1 turns the requirement on (use 1 or 0)");
    } else if (*signed_info == "1") {
      Complain(
          "note: SignedPatchInfo=1: sign the program after embedding, and publish every patch "
          "information file with its signature (launcher-tool sign-file) and a rising serial");
    }
  }
  if (found == 0) {
    Complain(
        "warning: the file sets none of PatchInfo, URL, ManualURL, ServerInfo, "
        "NewLauncher, NewDownloader in section [Launcher] (names are case-sensitive)");
  }
  if (table.Find("Launcher", "GameExe")) {
    Complain("warning: GameExe is taken from launcher.ini only; the block's value is ignored");
  }
}

// Refuses a SignerKeys list that is malformed, or that leaves out the key
// of the program's own (valid) trailer: the new block would no longer
// trust the key that signs it.
bool CheckSignerKeys(const std::string& block_text, const std::string& program_path) {
  core::IniTable table;
  if (!table.LoadText(block_text.data(), block_text.size())) return true;
  const std::string* value = table.Find("Launcher", engine::kSignerKeysKey);
  const std::string* required = table.Find("Launcher", "SignedPatchInfo");
  if (!value) {
    if (required && required->substr(0, 1) == "1" && !platform::ProgramsCarryKeyTrailer()) {
      Complain("warning: SignedPatchInfo=1 without SignerKeys: this launcher can trust no signed "
               "file (add the signing key with launcher-tool keys add)");
    }
    return true;
  }
  std::vector<platform::PublicKey> keys;
  std::string error;
  if (!engine::ParseSignerKeys(*value, &keys, &error)) {
    Complain("SignerKeys: " + error);
    return false;
  }
  platform::PublicKey own{};
  if (platform::ProgramSignerKey(program_path, &own) &&
      std::find(keys.begin(), keys.end(), own) == keys.end()) {
    Complain("SignerKeys does not list " + platform::PublicKeyHex(own) + ", the key that signed " +
             program_path + ": the launcher would no longer trust its own signer");
    return false;
  }
  return true;
}

}  // namespace

int EmbedText(const std::string& program_path, const std::string& out_path,
              const std::string& ini, const std::string& ini_name) {
  std::string program;
  if (!core::ReadFileBytes(program_path, &program, kMaxProgramBytes)) {
    Complain("can't read " + program_path);
    return kFailed;
  }
  std::string text = ToBlockText(ini);
  WarnAboutKeys(text);
  if (!CheckSignerKeys(text, program_path)) return kFailed;
  std::string block;
  if (!engine::MakeConfigBlock(text, &block)) {
    Complain("can't make a configuration block of " + ini_name);
    return kFailed;
  }
  bool had_block = false, had_signature = false;
  program.resize(ProgramEnd(program, &had_block, &had_signature));
  program += block;
  int mode = platform::FileMode(program_path);
  if (!platform::ReplaceFileAtomically(out_path, program.data(), program.size(),
                                       mode >= 0 ? mode : 0755)) {
    Complain("can't write " + out_path);
    return kFailed;
  }
  if (had_block) Complain("replaced the configuration block that was there");
  if (had_signature) {
    Complain("warning: the program's signature was removed; sign " + out_path + " again");
  }
  return kOk;
}

bool ReadBlockText(const std::string& program_path, std::string* utf8) {
  std::string program;
  if (!core::ReadFileBytes(program_path, &program, kMaxProgramBytes)) {
    Complain("can't read " + program_path);
    return false;
  }
  std::string text;
  if (!engine::ReadConfigBlock(reinterpret_cast<const uint8_t*>(program.data()), program.size(),
                               &text)) {
    Complain(program_path + " holds no configuration block");
    return false;
  }
  std::string_view bytes = text;
  if (bytes.substr(0, 2) == "\xFF\xFE") bytes.remove_prefix(2);
  *utf8 = core::Utf16LeBytesToUtf8(bytes);
  return true;
}

namespace {

int EmbedConfig(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {"-o"}, 2, &args)) return Usage();
  const std::string& program_path = args.files[0];
  const std::string& ini_path = args.files[1];
  const std::string* out_option = args.Option("-o");
  std::string out_path = out_option ? *out_option : program_path;
  std::string ini;
  if (!core::ReadFileBytes(ini_path, &ini, kMaxProgramBytes) || ini.empty()) {
    Complain("can't read " + ini_path + " (or it is empty)");
    return kFailed;
  }
  return EmbedText(program_path, out_path, ini, ini_path);
}

int ShowConfig(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {}, 1, &args)) return Usage();
  std::string utf8;
  if (!ReadBlockText(args.files[0], &utf8)) return kFailed;
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  if (!utf8.empty() && utf8.back() != '\n') std::fputc('\n', stdout);
  return kOk;
}

}  // namespace

bool IsConfigCommand(const char* name) {
  return std::strcmp(name, "embed-config") == 0 || std::strcmp(name, "show-config") == 0;
}

int RunConfigCommand(int argc, char** argv) {
  if (std::strcmp(argv[0], "embed-config") == 0) return EmbedConfig(argc, argv);
  return ShowConfig(argc, argv);
}

}  // namespace tools
