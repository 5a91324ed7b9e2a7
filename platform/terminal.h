// The terminal a console program runs in: whether its streams are terminals,
// and the stop requests (Ctrl+C, a termination request) it receives.
#pragma once

#include <functional>

namespace platform {

enum class Stream { kInput, kOutput, kError };

// True when `stream` is connected to a terminal.
bool IsTerminal(Stream stream);

// From now on, counts Ctrl+C and termination requests instead of ending the
// process (SIGINT, SIGTERM). Call once, from the main thread.
void CatchStopRequests();
// Stop requests received since CatchStopRequests. Any thread.
int StopRequests();
// Calls `notice` after each stop request that is counted, on a thread of
// the platform's own (never in a signal handler), so that a thread asleep
// on its own event can be woken. Empty removes it; once the call returns,
// an earlier notice is no longer called. Call after CatchStopRequests.
void SetStopRequestNotice(std::function<void()> notice);
// While `code` is 0 or more, a stop request ends the process at once with
// that status (no clean-up); -1 goes back to counting. Any thread.
void SetExitOnStopRequest(int code);

}  // namespace platform
