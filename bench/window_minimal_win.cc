// A minimal Win32 window of the launcher window's size: appends "window
// painted" to the file LAUNCHER_TRACE names at its first paint, then runs
// until it is ended. The floor of the Windows window's start-up benchmark
// (bench/window-startup-win). Built a second time importing the system
// libraries that the launcher uses after its first paint and loads on
// their first use (WITH_LAUNCHER_IMPORTS), which shows what merely loading
// them at start would cost under Wine, and a third time
// drawing one line of text as well (WITH_TEXT): the launcher's labels must,
// and Wine's first text starts its whole font machinery.
#include <winsock2.h>
#include <windows.h>
#if WITH_LAUNCHER_IMPORTS
#include <bcrypt.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace {

bool painted = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH brush = CreateSolidBrush(RGB(22, 40, 78));
    FillRect(dc, &ps.rcPaint, brush);
    DeleteObject(brush);
#if WITH_TEXT
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 215, 107));
    RECT line = {245, 580, 745, 596};
    DrawTextW(dc, L"Connecting to the update server...", -1, &line, DT_SINGLELINE | DT_VCENTER);
#endif
    EndPaint(hwnd, &ps);
    if (!painted) {
      painted = true;
      if (const char* path = std::getenv("LAUNCHER_TRACE")) {
        if (std::FILE* f = std::fopen(path, "a")) {
          std::fputs("window\tpainted\n", f);
          std::fclose(f);
        }
      }
    }
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

#if WITH_LAUNCHER_IMPORTS
// One function of each library, so that the program imports them all.
void* volatile imported[] = {reinterpret_cast<void*>(&BCryptGenRandom),
                             reinterpret_cast<void*>(&CertCloseStore),
                             reinterpret_cast<void*>(&ShellExecuteW),
                             reinterpret_cast<void*>(&WinVerifyTrust),
                             reinterpret_cast<void*>(&WSAStartup)};
#endif

int main() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"MinimalWindow";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, L"Minimal", WS_POPUP, 100, 100,
                              1042, 710, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
