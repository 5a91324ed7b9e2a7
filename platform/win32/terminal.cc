// Terminals and stop requests on Windows: a console handle is a terminal, and
// Ctrl+C, Ctrl+Break and the console's close are counted by a control handler
// (which the system runs on a thread of its own).
#include "platform/terminal.h"

#include <io.h>

#include <atomic>
#include <mutex>

#include "platform/win32/win32_util.h"

namespace platform {
namespace {

std::atomic<int> g_stop_requests{0};
std::atomic<int> g_exit_code_on_stop{-1};
std::mutex g_notice_mutex;
std::function<void()> g_notice;

BOOL WINAPI OnConsoleControl(DWORD kind) {
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
      int code = g_exit_code_on_stop.load();
      if (code >= 0) ExitProcess(static_cast<UINT>(code));
      g_stop_requests.fetch_add(1);
      {
        // The system runs this handler on a thread of its own.
        std::lock_guard<std::mutex> lock(g_notice_mutex);
        if (g_notice) g_notice();
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool IsTerminal(Stream stream) {
  DWORD which = stream == Stream::kInput    ? STD_INPUT_HANDLE
                : stream == Stream::kOutput ? STD_OUTPUT_HANDLE
                                            : STD_ERROR_HANDLE;
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode) != 0;
}

void CatchStopRequests() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

int StopRequests() { return g_stop_requests.load(); }

void SetStopRequestNotice(std::function<void()> notice) {
  std::lock_guard<std::mutex> lock(g_notice_mutex);
  g_notice = std::move(notice);
}

void SetExitOnStopRequest(int code) { g_exit_code_on_stop.store(code); }

}  // namespace platform
