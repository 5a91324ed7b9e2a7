// The fault plan: a seam through which tests make the file layer fail, in the
// manner of SQLite's and LevelDB's fault-injecting file systems. Production
// code never sets a plan; each check costs one relaxed atomic load then.
#pragma once

#include <cstdint>

namespace platform {

enum class FaultKind {
  kNone,
  kFailWrite,   // the Nth write or flush fails (errno EIO, or ENOSPC)
  kCrashWrite,  // the process stops dead (ExitNow) before the Nth write or flush
  kShortWrite,  // the Nth write stores only half of its bytes
  kFailRename,  // the Nth rename fails
  kShortRead,   // the Nth read brings only half of its bytes
  kFailRead,    // the Nth read fails
};

struct FaultPlan {
  FaultKind kind = FaultKind::kNone;
  // 1-based number of the operation (of the kind's class) that misbehaves.
  uint64_t at = 0;
  // With kFailWrite: keep failing every later write or flush too.
  bool sticky = false;
  // The errno that failing calls set (EIO when 0).
  int error = 0;
  // Exit status for kCrashWrite.
  int exit_code = 86;
};

// Installs a plan and restarts its counters. Thread-safe.
void SetFaultPlan(const FaultPlan& plan);
// Removes any plan.
void ClearFaultPlan();
// Number of writes plus flushes (and of renames, of reads) seen since the
// plan was last set, whether or not a plan is active: a clean run counts the
// operations so a test can then crash at each of them in turn.
uint64_t WriteCount();
uint64_t RenameCount();
uint64_t ReadCount();

// Installs the plan given by the environment variable LAUNCHER_FAULT, of the
// form "crash-write:K", "fail-write:K", "short-write:K", "fail-rename:K",
// "short-read:K" or "fail-read:K", so that tests can inject faults into child
// processes. Called once by every program at start. Does nothing in a build
// without fault injection (LAUNCHER_FAULT_INJECTION off: a build for players).
void LoadFaultPlanFromEnvironment();

namespace fault_internal {
// Called by the file layer before each operation; false means "fail it".
// `half` is set for the short kinds.
bool BeforeWrite(bool* half);
bool BeforeRename();
bool BeforeRead(bool* half);
}  // namespace fault_internal

}  // namespace platform
