// Processes on Windows: own path and id, starting programs with CreateProcessW
// and a quoted command line (never a shell), waiting for a process id,
// ending at once, opening an address with the shell's default handler.
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/error.h"
#include "platform/trace.h"
#include "platform/win32/win32_util.h"

// After <windows.h>, which they need.
#include <shellapi.h>

#include "platform/shared/trace_line.h"

namespace platform {
namespace {

// Quotes one argument so that the C run-time's parser of the started program
// gives it back unchanged: backslashes are literal except before a quote.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

std::string OwnProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) return win32::PortablePath(std::wstring_view(buffer.data(), n));
    if (buffer.size() > 32768) return "";
    buffer.resize(buffer.size() * 2);
  }
}

uint32_t ProcessId() { return GetCurrentProcessId(); }

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_dir, ShowMode show, const std::string& command_line) {
  const std::string traced_line = command_line.empty() ? JoinArguments(arguments) : command_line;
  std::wstring native = win32::NativePath(program);
  std::wstring line = QuoteArgument(native);
  for (const std::string& a : arguments) line += L" " + QuoteArgument(win32::Widen(a));
  std::wstring folder = win32::NativePath(working_dir);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION info = {};
  // A program given without a folder is searched like the system does;
  // with one, exactly that file is run.
  bool has_folder = program.find_first_of("/\\") != std::string::npos;
  if (!CreateProcessW(has_folder ? native.c_str() : nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup, &info)) {
    win32::SetErrnoFromLastError();
    int error = errno;
    Trace({"startfailed", program, traced_line, working_dir, ErrorText(error)});
    errno = error;
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // Traced once the program really runs, as on POSIX.
  Trace({"start", program, traced_line, working_dir});
  return true;
}

bool ProcessExists(uint32_t pid) {
  if (pid == 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}

void WaitForProcess(uint32_t pid) {
  if (pid == 0) return;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return;
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}

void ExitNow(int code) {
  Trace({"exit", std::to_string(code)});
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

bool OpenInBrowser(const std::string& url) {
  std::string browser = GetEnv("LAUNCHER_BROWSER");
  if (!browser.empty()) return StartProgram(browser, {url}, "", ShowMode::kNormal, url);
  // Only web addresses go to the shell, so a configured text can't make it
  // run a local program.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  Trace({"start", "open", url, ""});
  auto result = reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, L"open", win32::Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

std::string GetEnv(const char* name) {
  const wchar_t* value = _wgetenv(win32::Widen(name).c_str());
  return value ? win32::Narrow(value) : "";
}

}  // namespace platform
