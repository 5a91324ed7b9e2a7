// The launcher window's private messages on Windows: how the workers'
// notifications and message boxes reach the window's thread. Numbers in
// the application range that no other program is told about.
#pragma once

#include <windows.h>

namespace ui::win32 {

// A posted notification: lparam is a Notification* that the window frees.
inline constexpr UINT kPostedNotification = WM_APP + 0x100;
// A sent notification: lparam is a const Notification* of the sender's.
inline constexpr UINT kSentNotification = WM_APP + 0x101;
// A message box asked from a worker: lparam is a BoxRequest* of the asker's.
inline constexpr UINT kBoxRequest = WM_APP + 0x102;
// The page probe's requests: navigate (lparam: std::string* of the URL,
// which the window frees) and show the page.
inline constexpr UINT kPageNavigate = WM_APP + 0x103;
inline constexpr UINT kPageShow = WM_APP + 0x104;
// Makes the page, once the window has been painted.
inline constexpr UINT kStartPage = WM_APP + 0x105;

}  // namespace ui::win32
