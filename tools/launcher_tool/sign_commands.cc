// launcher-tool keygen, sign, verify, sign-file and verify-file: thin
// command-line wrappers around the platform's signature layer.
#include "tools/launcher_tool/sign_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_helpers.h"
#include "engine/patch_info_trust.h"
#include "engine/profile.h"
#include "platform/file.h"
#include "platform/signature.h"
#include "tools/launcher_tool/arguments.h"

namespace tools {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs(
      "usage: launcher-tool keygen KEYFILE\n"
      "       launcher-tool sign PROGRAM KEYFILE\n"
      "       launcher-tool verify PROGRAM [--signer OTHER]\n"
      "       launcher-tool sign-file FILE --key KEYFILE\n"
      "       launcher-tool verify-file FILE [--signer PROGRAM]\n",
      stderr);
  return kUsage;
}

// Outside texts (paths) are written with "%s", never used as formats.
void Complain(const std::string& text) {
  std::fprintf(stderr, "launcher-tool: %s\n", text.c_str());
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

// A patch information file (one with latest_game or latest_launch) must
// carry a serial once it is signed; the launcher refuses it otherwise.
void WarnAboutSerial(const std::string& path) {
  std::string text;
  if (!core::ReadFileBytes(path, &text, 1 << 20)) return;
  if (engine::ProfileValue(text, "version", "latest_game").empty() &&
      engine::ProfileValue(text, "version", "latest_launch").empty()) {
    return;
  }
  uint64_t serial = 0;
  if (!engine::ParseSerial(engine::ProfileValue(text, "version", engine::kPatchInfoSerialKey),
                           &serial)) {
    Complain("warning: " + path +
             " looks like a patch information file but has no serial=N in [version]; "
             "a launcher that requires signed patch information refuses it");
  }
}

int SignFile(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {"--key"}, 1, &args)) return Usage();
  if (args.Option("--key") == nullptr) {
    Complain("sign-file needs --key KEYFILE");
    return Usage();
  }
  const std::string& file = args.files[0];
  const std::string& key_path = *args.Option("--key");
  WarnAboutKeyMode(key_path);
  WarnAboutSerial(file);
  platform::PublicKey key{};
  std::string error;
  if (!platform::SignFile(file, key_path, &key, &error)) {
    Complain(error);
    return kFailed;
  }
  std::printf("%s.sig: signed by %s\n", file.c_str(), platform::PublicKeyHex(key).c_str());
  return kOk;
}

int VerifyFile(int argc, char** argv) {
  Arguments args;
  if (!ParseCommand(argc, argv, {"--signer"}, 1, &args)) return Usage();
  const std::string& file = args.files[0];
  const std::string* signer_program = args.Option("--signer");
  std::string sig = file + ".sig";
  platform::PublicKey signer{};
  switch (platform::VerifySignedFile(file, sig, &signer)) {
    case platform::SignatureState::kValid:
      break;
    case platform::SignatureState::kUnsigned:
      std::printf("%s: no signature (%s is missing or not a signature)\n", file.c_str(),
                  sig.c_str());
      return kFailed;
    case platform::SignatureState::kInvalid:
      std::printf("%s: the signature does not hold (changed after signing)\n", file.c_str());
      return kFailed;
    case platform::SignatureState::kUnreadable:
      Complain("can't read " + file);
      return kFailed;
  }
  std::printf("%s: signed by %s\n", file.c_str(), platform::PublicKeyHex(signer).c_str());
  if (signer_program == nullptr) return kOk;
  platform::PublicKey reference{};
  if (!Report(*signer_program, &reference)) return kFailed;
  if (signer != reference) {
    std::printf("%s: signed by another signer than %s\n", file.c_str(), signer_program->c_str());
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
