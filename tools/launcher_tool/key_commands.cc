// launcher-tool keys: list, add and remove trusted signer keys in the
// configuration block.
#include "tools/launcher_tool/key_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/profile.h"
#include "engine/signer_keys.h"
#include "platform/file_signature.h"
#include "platform/signature.h"
#include "tools/launcher_tool/arguments.h"
#include "tools/launcher_tool/config_commands.h"
#include "tools/launcher_tool/tool_common.h"

namespace tools {
namespace {

int Usage() {
  std::fputs(
      "usage: launcher-tool keys list PROGRAM\n"
      "       launcher-tool keys add PROGRAM KEY\n"
      "       launcher-tool keys remove PROGRAM KEY\n",
      stderr);
  return kUsage;
}

// The keys the program trusts now: the block's list, or its own trailer's
// key when the block names none. False (said) when the list is malformed.
bool CurrentKeys(const std::string& program, const std::string& block_text,
                 std::vector<platform::PublicKey>* keys) {
  std::string value = engine::ProfileValue(block_text, "Launcher", engine::kSignerKeysKey);
  keys->clear();
  if (!value.empty()) {
    std::string error;
    if (engine::ParseSignerKeys(value, keys, &error)) return true;
    Complain("SignerKeys: " + error);
    return false;
  }
  platform::PublicKey own{};
  if (platform::ProgramSignerKey(program, &own)) keys->push_back(own);
  return true;
}

int Change(const std::string& command, const std::string& program, const std::string& hex) {
  platform::PublicKey key{};
  if (!platform::ParsePublicKeyHex(hex, &key)) {
    Complain("\"" + hex + "\" is not a public key (64 hexadecimal digits)");
    return kUsage;
  }
  std::string text;
  std::vector<platform::PublicKey> keys;
  if (!ReadBlockText(program, &text) || !CurrentKeys(program, text, &keys)) return kFailed;
  auto found = std::find(keys.begin(), keys.end(), key);
  if (command == "add") {
    if (found != keys.end()) {
      Complain("the block lists " + hex + " already");
      return kOk;
    }
    keys.push_back(key);
  } else {
    if (found == keys.end()) {
      Complain("the block does not list " + hex);
      return kFailed;
    }
    keys.erase(found);
  }
  if (keys.empty()) {
    Complain("refused: the list would name no key, and the launcher would trust nothing");
    return kFailed;
  }
  if (keys.size() > engine::kMaxSignerKeys) {
    Complain("refused: at most 4 keys; remove one first");
    return kFailed;
  }
  if (!engine::SetProfileValue(&text, "Launcher", engine::kSignerKeysKey,
                               engine::FormatSignerKeys(keys))) {
    Complain("can't change the block's text");
    return kFailed;
  }
  return EmbedText(program, program, text, program);
}

}  // namespace

bool IsKeyCommand(const char* name) { return std::strcmp(name, "keys") == 0; }

int RunKeyCommand(int argc, char** argv) {
  // No options: every word is a verb, a program or a key ("--" lets a
  // program name start with "-").
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {}, {}, &args, &error)) {
    Complain(error);
    return Usage();
  }
  const std::vector<std::string>& w = args.files;
  if (w.size() == 2 && w[0] == "list") {
    std::string text;
    std::vector<platform::PublicKey> keys;
    if (!ReadBlockText(w[1], &text) || !CurrentKeys(w[1], text, &keys)) return kFailed;
    for (const platform::PublicKey& key : keys) {
      std::printf("%s\n", platform::PublicKeyHex(key).c_str());
    }
    if (keys.empty()) Complain(w[1] + " trusts no key");
    return keys.empty() ? kFailed : kOk;
  }
  if (w.size() == 3 && (w[0] == "add" || w[0] == "remove")) {
    return Change(w[0], w[1], w[2]);
  }
  return Usage();
}

}  // namespace tools
