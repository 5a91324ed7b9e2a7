// launcher-tool keygen, sign, verify, sign-file and verify-file: thin
// command-line wrappers around the platform's signature layer.
#include "tools/launcher_tool/sign_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_helpers.h"
#include "core/ini_table.h"
#include "engine/embedded_config.h"
#include "engine/patch_info_rules.h"
#include "engine/patch_info_trust.h"
#include "engine/signer_keys.h"
#include "engine/small_fetch.h"
#include "engine/profile.h"
#include "platform/file.h"
#include "platform/file_signature.h"
#include "platform/signature.h"
#include "platform/signature_record.h"
#include "tools/launcher_tool/arguments.h"
#include "tools/launcher_tool/tool_common.h"

namespace tools {
namespace {


int Usage() {
  std::fputs(
      "usage: launcher-tool keygen KEYFILE\n"
      "       launcher-tool sign PROGRAM KEYFILE\n"
      "       launcher-tool verify PROGRAM [--signer OTHER]\n"
      "       launcher-tool sign-file FILE --key KEYFILE [--role ROLE] [--channel NAME]\n"
      "                 [--no-expiry] [--legacy]\n"
      "       launcher-tool verify-file FILE [--signer PROGRAM] [--role ROLE] [--channel NAME]\n",
      stderr);
  return kUsage;
}


std::string BuriedHint(const std::string& program) {
  return program +
         " was signed before something (a configuration block) was appended to it: append "
         "the block to the unsigned program first, then sign";
}

int Keygen(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {}, 1, &args)) return Usage();
  platform::PublicKey key{};
  std::string error;
  if (!platform::GenerateSigningKey(args.files[0], &key, &error)) {
    Complain(error);
    return kFailed;
  }
  std::printf("%s\n", platform::PublicKeyHex(key).c_str());
  return kOk;
}

void WarnAboutKeyMode(const std::string& key_path) {
  int mode = platform::FileMode(key_path);
  if (mode >= 0 && (mode & 077) != 0) {
    Complain("warning: " + key_path +
             " is accessible to others; it should be readable by its "
             "owner only (chmod 600)");
  }
}

// The SignerKeys of `program`'s configuration block: true with `*keys`
// (possibly empty: none named) when the block can be read or there is
// none; false (said) when the list is malformed.
bool BlockSignerKeys(const std::string& program, std::vector<platform::PublicKey>* keys) {
  keys->clear();
  std::string bytes;
  if (!core::ReadFileBytes(program, &bytes, 1ll << 30)) return true;
  std::string text;
  if (!engine::ReadConfigBlock(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               &text)) {
    return true;
  }
  core::IniTable table;
  if (!table.LoadText(text.data(), text.size())) return true;
  const std::string* value = table.Find("Launcher", engine::kSignerKeysKey);
  std::string error;
  if (value && !engine::ParseSignerKeys(*value, keys, &error)) {
    Complain(program + ": SignerKeys: " + error);
    return false;
  }
  return true;
}

// Signing a program whose block lists signer keys without the signing key
// would make a launcher that trusts nothing it is given afterwards.
bool BlockTrustsKey(const std::string& program, const std::string& key_path) {
  std::vector<platform::PublicKey> keys;
  if (!BlockSignerKeys(program, &keys)) return false;
  if (keys.empty()) return true;
  platform::SigningSeed seed;
  platform::PublicKey key{};
  std::string error;
  if (!platform::LoadSigningKey(key_path, &seed, &error) ||
      !platform::Ed25519PublicKey(seed.bytes, &key)) {
    Complain(error.empty() ? "can't read the key " + key_path : error);
    return false;
  }
  if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
  Complain("refused: the configuration block of " + program + " does not list " +
           platform::PublicKeyHex(key) +
           " in SignerKeys, so the signed launcher would not trust its own signer (launcher-tool "
           "keys add first)");
  return false;
}

int Sign(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {}, 2, &args)) return Usage();
  const std::string& program = args.files[0];
  const std::string& key_path = args.files[1];
  if (platform::FindBuriedTrailer(program) >= 0) {
    Complain(BuriedHint(program));
    return kFailed;
  }
  WarnAboutKeyMode(key_path);
  if (!BlockTrustsKey(program, key_path)) return kFailed;
  platform::PublicKey key{};
  std::string error;
  if (!platform::SignProgramFile(program, key_path, &key, &error)) {
    Complain(error);
    return kFailed;
  }
  std::printf("%s: signed by %s\n", program.c_str(), platform::PublicKeyHex(key).c_str());
  return kOk;
}

// Reports a program's state; true when its signature holds.
bool Report(const std::string& program, platform::PublicKey* signer) {
  switch (platform::VerifyProgramFile(program, signer)) {
    case platform::SignatureState::kValid:
      std::printf("%s: signed by %s\n", program.c_str(), platform::PublicKeyHex(*signer).c_str());
      return true;
    case platform::SignatureState::kUnsigned:
      std::printf("%s: not signed\n", program.c_str());
      if (platform::FindBuriedTrailer(program) >= 0) Complain(BuriedHint(program));
      return false;
    case platform::SignatureState::kInvalid:
      std::printf("%s: the signature does not hold (changed after signing)\n", program.c_str());
      return false;
    case platform::SignatureState::kUnreadable:
      break;
  }
  Complain("can't read " + program);
  return false;
}

int Verify(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {"--signer"}, 1, &args)) return Usage();
  const std::string& program = args.files[0];
  const std::string* signer_option = args.Option("--signer");
  std::string other = signer_option ? *signer_option : std::string();
  platform::PublicKey signer{};
  if (!Report(program, &signer)) return kFailed;
  if (other.empty()) return kOk;
  platform::PublicKey reference{};
  if (!Report(other, &reference)) return kFailed;
  if (signer != reference) {
    std::printf("%s: signed by another signer than %s\n", program.c_str(), other.c_str());
    return kFailed;
  }
  return kOk;
}

// What sign-file and verify-file are told.
struct FileOptions {
  std::string file;
  std::string key_path;  // sign-file
  std::string signer;    // verify-file
  platform::SignatureScope scope{platform::kRolePatchInfo, ""};
  bool no_expiry = false;
  bool legacy = false;
};

bool ParseRole(const std::string& name, std::string* role) {
  if (name == "patch-info" || name == platform::kRolePatchInfo) {
    *role = platform::kRolePatchInfo;
  } else if (name == "server-info" || name == platform::kRoleServerInfo) {
    *role = platform::kRoleServerInfo;
  } else if (name == "manifest") {
    *role = platform::kRoleManifest;
  } else {
    return false;
  }
  return true;
}

// False on a usage error (said).
bool ParseFileOptions(int argc, char** argv, bool signing, FileOptions* options) {
  Arguments args;
  std::string error;
  bool ok = signing ? ParseArguments(argc, argv, {"--key", "--role", "--channel"},
                                     {"--no-expiry", "--legacy"}, &args, &error)
                    : ParseArguments(argc, argv, {"--signer", "--role", "--channel"}, {}, &args,
                                     &error);
  if (!ok) {
    Complain(error);
    return false;
  }
  if (args.files.size() != 1) {
    Complain(args.files.empty() ? "a file name is missing" : "too many file names");
    return false;
  }
  options->file = args.files[0];
  if (const std::string* v = args.Option("--key")) options->key_path = *v;
  if (const std::string* v = args.Option("--signer")) options->signer = *v;
  if (const std::string* v = args.Option("--channel")) options->scope.channel = *v;
  if (const std::string* v = args.Option("--role"); v && !ParseRole(*v, &options->scope.role)) {
    Complain("unknown role \"" + *v + "\" (patch-info, server-info or manifest)");
    return false;
  }
  options->no_expiry = args.Option("--no-expiry") != nullptr;
  options->legacy = args.Option("--legacy") != nullptr;
  if (signing && options->key_path.empty()) {
    Complain("sign-file needs --key KEYFILE");
    return false;
  }
  return true;
}

// The rules a patch information file must meet before it is signed: a
// serial, SHA-256 digests, and an expiry unless --no-expiry. False (said)
// when it must not be signed; warnings for the rest.
bool CheckPatchInfoRules(const FileOptions& options) {
  std::string text;
  if (!core::ReadFileBytes(options.file, &text, engine::kMaxInformationFileBytes)) {
    Complain("can't read " + options.file + " (or it is larger than 1 MiB)");
    return false;
  }
  uint64_t serial = 0;
  if (!engine::ParseSerial(engine::ProfileValue(text, "version", engine::kPatchInfoSerialKey),
                           &serial)) {
    Complain("warning: " + options.file +
             " has no serial=N in [version]; a launcher that requires signed patch information "
             "refuses it");
  }
  std::string entry;
  if (!engine::PatchDigestsAreSha256(text, &entry)) {
    Complain("refused: the patch entry \"" + entry +
             "\" has no SHA-256 digest (64 digits; epktool mkpatch --sha256 prints it); MD5 is "
             "collision-weak and a launcher that requires signed patch information refuses it");
    return false;
  }
  std::string expires = engine::ProfileValue(text, "version", engine::kPatchInfoExpiresKey);
  if (expires.empty()) {
    if (options.no_expiry) return true;
    Complain("refused: " + options.file +
             " has no expires= in [version] (UTC, e.g. 2026-12-31T00:00:00Z), so a copy could "
             "be replayed for ever; add one, or give --no-expiry");
    return false;
  }
  int64_t when = 0;
  if (!engine::ParseUtcTime(expires, &when)) {
    Complain("refused: expires=" + expires + " is not a UTC time such as 2026-12-31T00:00:00Z");
    return false;
  }
  int64_t now = engine::WallClockSeconds();
  if (when < now) {
    Complain("warning: expires=" + expires + " has passed: launchers will refuse this file");
  } else if (when - now > 30 * 86400) {
    Complain("warning: expires=" + expires +
             " is more than 30 days away: a replayed copy would be accepted until then");
  }
  return true;
}

int SignFile(int argc, char** argv) {
  FileOptions options;
  if (!ParseFileOptions(argc, argv, true, &options)) return Usage();
  WarnAboutKeyMode(options.key_path);
  if (options.scope.role == platform::kRolePatchInfo && !CheckPatchInfoRules(options)) {
    return kFailed;
  }
  if (options.legacy) {
    if (!options.scope.channel.empty()) {
      Complain("--legacy records bind no channel: leave out --channel");
      return kUsage;
    }
    options.scope.role.clear();  // the legacy record
  }
  platform::PublicKey key{};
  std::string error;
  if (!platform::SignFile(options.file, options.key_path, options.scope, &key, &error)) {
    Complain(error);
    return kFailed;
  }
  std::printf("%s.sig: signed by %s\n", options.file.c_str(), platform::PublicKeyHex(key).c_str());
  return kOk;
}

// The keys a program trusts: its block's SignerKeys, else its trailer's key.
bool ProgramTrust(const std::string& program, std::vector<platform::PublicKey>* keys) {
  if (BlockSignerKeys(program, keys) && !keys->empty()) return true;
  platform::PublicKey own{};
  if (!Report(program, &own)) return false;
  keys->assign(1, own);
  return true;
}

int VerifyFile(int argc, char** argv) {
  FileOptions options;
  if (!ParseFileOptions(argc, argv, false, &options)) return Usage();
  const std::string& file = options.file;
  std::string sig = file + ".sig";
  platform::PublicKey signer{};
  bool legacy = false;
  switch (platform::VerifySignedFile(file, sig, options.scope, &signer, &legacy)) {
    case platform::SignatureState::kValid:
      break;
    case platform::SignatureState::kUnsigned:
      std::printf("%s: no signature (%s is missing or not a signature)\n", file.c_str(),
                  sig.c_str());
      return kFailed;
    case platform::SignatureState::kInvalid:
      std::printf("%s: the signature does not hold for role \"%s\" and channel \"%s\" "
                  "(changed after signing, or signed for another)\n",
                  file.c_str(), options.scope.role.c_str(), options.scope.channel.c_str());
      return kFailed;
    case platform::SignatureState::kUnreadable:
      Complain("can't read " + file);
      return kFailed;
  }
  std::printf("%s: signed by %s%s\n", file.c_str(), platform::PublicKeyHex(signer).c_str(),
              legacy ? " (legacy record: binds no role or channel)" : "");
  if (options.signer.empty()) return kOk;
  std::vector<platform::PublicKey> trusted;
  if (!ProgramTrust(options.signer, &trusted)) return kFailed;
  if (std::find(trusted.begin(), trusted.end(), signer) == trusted.end()) {
    std::printf("%s: signed by a key that %s does not trust\n", file.c_str(),
                options.signer.c_str());
    return kFailed;
  }
  return kOk;
}

}  // namespace

bool IsSignCommand(const char* name) {
  return std::strcmp(name, "keygen") == 0 || std::strcmp(name, "sign") == 0 ||
         std::strcmp(name, "verify") == 0 || std::strcmp(name, "sign-file") == 0 ||
         std::strcmp(name, "verify-file") == 0;
}

int RunSignCommand(int argc, char** argv) {
  if (argc < 1) return Usage();
  if (std::strcmp(argv[0], "keygen") == 0) return Keygen(argc, argv);
  if (std::strcmp(argv[0], "sign") == 0) return Sign(argc, argv);
  if (std::strcmp(argv[0], "verify") == 0) return Verify(argc, argv);
  if (std::strcmp(argv[0], "sign-file") == 0) return SignFile(argc, argv);
  if (std::strcmp(argv[0], "verify-file") == 0) return VerifyFile(argc, argv);
  return Usage();
}

}  // namespace tools
