// Exit statuses of the launcher program, so that scripts can tell how a run
// ended. Only a completed update (or a hand-over to a new launcher, which
// then carries on) ends with 0.
#pragma once

namespace core {

// The update completed (the game may have been started), or the launcher
// handed over to its new version.
constexpr int kExitUpdated = 0;
// The update ended without completing: a download was abandoned, a patch
// could not be applied, the configuration is missing, the text table is
// missing, or another launcher runs.
constexpr int kExitFailed = 1;
// The user gave up in a message box (Cancel, Abort).
constexpr int kExitCancelled = 2;
// No patch leads from the installed game version (the manual-download page
// was opened). Scripts have always read 2 for it, so it keeps the status of
// kExitCancelled under a name of its own.
constexpr int kExitNoPatchPath = 2;
static_assert(kExitNoPatchPath == kExitCancelled);
// The user stopped the launcher (Ctrl+C, a close request) before the update
// completed.
constexpr int kExitStopped = 130;

}  // namespace core
