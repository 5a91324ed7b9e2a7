// The first half of the self-update: download the published launcher, check
// that the running launcher's own signer signed it, and hand over to it with
// the replacement command line. Also the copy that the second half makes.
#include "engine/self_update.h"

#include <cctype>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "core/format.h"
#include "core/launcher_table.h"
#include "core/report_error.h"
#include "engine/process.h"
#include "engine/version_check.h"
#include "engine/user_texts.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/signature.h"
#include "platform/trace.h"

namespace engine {

namespace {
// Pause between two attempts of the copy: short enough to take the file
// over almost the moment it is free, long enough not to burn a processor.
constexpr uint32_t kReplaceRetryPauseMs = 50;
}  // namespace

std::string CommandToken(const std::string& token) {
  return token.find('|') == std::string::npos ? token : "\"" + token + "\"";
}

std::string ReplacementCommandLine(const std::string& launcherPath, uint32_t pid,
                                   const std::string& version, const std::string& passThrough) {
  if (launcherPath.empty() || version.empty()) return "";
  for (const std::string* text : {&launcherPath, &version, &passThrough}) {
    if (text->find_first_of(std::string_view("\"\0", 2)) != std::string::npos) return "";
  }
  if (version.find('|') != std::string::npos) return "";
  return CommandToken(launcherPath) + "|" + std::to_string(pid) + "|" + version + "|" +
         CommandToken(passThrough);
}

uint32_t ParseProcessId(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return negative ? 0 : static_cast<uint32_t>(value);
}

bool ReplaceProgramImage(const std::string& target, const void* image, size_t size,
                         uint64_t retry_ms) {
  uint64_t start = platform::NowMs();
  for (;;) {
    if (platform::ReplaceFileAtomically(target, image, size)) return true;
    if (platform::NowMs() - start <= retry_ms) {
      platform::SleepMs(kReplaceRetryPauseMs);
      continue;
    }
    std::string text = core::SafeFormat(
        "%s:%s\r\n%s", {core::GetText("CreateFileFailed"), target, core::GetText("Reboot")});
    platform::Answer answer = platform::ShowMessageBox(
        text, core::GetText("Error"), platform::Buttons::kRetryCancel, core::MainWindow());
    if (answer != platform::Answer::kRetry) return false;
  }
}

bool CheckDownloadedProgram(const std::string& program, const std::string& launcherProgram,
                            const std::vector<platform::PublicKey>& trusted, bool trust_none) {
  std::string reference = launcherProgram.empty() ? platform::OwnProgramPath() : launcherProgram;
  if (!trust_none && !reference.empty() &&
      platform::ProgramSignedByTrustedSigner(program, reference, trusted)) {
    return true;
  }
  platform::DebugOutput("program check failed, deleting " + program + "\n");
  platform::RemoveFile(program);
  return false;
}

bool MakeExecutable(const std::string& program) {
  int mode = platform::FileMode(program);
  return mode >= 0 && platform::SetFileMode(program, mode | 0100);
}

void Process::LaunchNewLauncher() {
  std::string version = ReadPatchInfo("latest_launch");
  const std::string& program = config_.newLauncherFile;
  if (!CheckDownloadedProgram(program, config_.launcherProgramPath, config_.signerKeys,
                              config_.signerKeysMalformed)) {
    return;
  }
  std::string command_line = ReplacementCommandLine(
      config_.launcherProgramPath, platform::ProcessId(), version, config_.passThrough);
  // The new launcher would read another path or version out of the line
  // than the one meant: the running launcher stays.
  if (command_line.empty()) {
    bool bad_version = version.empty() || !IsSafeVersion(version);
    std::string text =
        bad_version
            ? core::SafeFormat(GetText(kUnsafeVersion), {config_.patchInfoFile, "latest_launch"})
            : core::SafeFormat(GetText(kInstallPathUnusable), {config_.installDir});
    EndBecause(text);
    Ask(text, core::GetText("Error"), platform::Buttons::kOk);
    return;
  }
  platform::ShowMode show =
      core::HiddenMode() ? platform::ShowMode::kMinimizedNoActivate : platform::ShowMode::kNormal;
  // Downloads are written as plain files; the checked program must run. The
  // whole line travels as one argument: start-up splits it at "|".
  bool started = false;
  int error = 0;
  if (MakeExecutable(program)) {
    started =
        platform::StartProgram(program, {command_line}, config_.installDir, show, command_line);
    if (!started) error = platform::LastError();
  } else {
    error = platform::LastError();
    platform::Trace(
        {"startfailed", program, command_line, config_.installDir, platform::ErrorText(error)});
  }
  // Only a new launcher that runs takes over; otherwise this one stays.
  if (started) platform::ExitNow(core::kExitUpdated);
  core::ReportSystemError(error, "Couldn't start program : %s", {program});
}

void Process::RunSelfUpdate() {
  // Nowhere to fetch the published launcher from: the operator's mistake,
  // said once with what it is about.
  if (config_.newLauncherUrl.empty()) {
    EndBecause(core::SafeFormat(GetText(kNoLauncherAddress),
                                {state_.latestLauncherVersion, state_.localLauncherVersion}));
    return;
  }
  RemoveStaleCopy(config_.newLauncherFile);
  if (DownloadStep(config_.newLauncherUrl, false) != DownloadResult::kComplete) {
    EndBecauseUnusable("NewLauncher", config_.newLauncherUrl);
    return;
  }
  LaunchNewLauncher();
  EndBecause(core::SafeFormat(GetText(kSelfUpdateFailed), {state_.latestLauncherVersion}));
}

}  // namespace engine
