// The notification numbers between the workers and the launcher window, and
// the command that the launcher posts to the separate downloader.
#pragma once

#include <cstdint>

namespace ui {

constexpr uint32_t WM_USER = 1024;
constexpr uint32_t WM_CLOSE = 0x10;
constexpr uint32_t WM_COMMAND = 0x111;

constexpr uint32_t UM_STATUS_TEXT = WM_USER + 10;
constexpr uint32_t UM_PROGRESS_RANGE = WM_USER + 20;
constexpr uint32_t UM_PROGRESS_POS = WM_USER + 30;
constexpr uint32_t UM_DOWNLOAD_RATE = WM_USER + 40;
constexpr uint32_t UM_DOWNLOADER_DONE = WM_USER + 50;
constexpr uint32_t UM_UPDATE_DONE = WM_USER + 70;
constexpr uint32_t UM_GAME_VERSION = WM_USER + 80;
constexpr uint32_t UM_LAUNCHER_VERSION = WM_USER + 90;
constexpr uint32_t UM_LATEST_GAME_VERSION = WM_USER + 100;
constexpr uint32_t UM_LATEST_LAUNCHER_VERSION = WM_USER + 110;
constexpr uint32_t UM_DOWNLOADER_PROGRESS = WM_USER + 211;
static_assert(UM_DOWNLOADER_PROGRESS == 1235);

// WM_COMMAND's first parameter for a command to the downloader: command
// identifier 1236 in the low 16 bits, notification code 0 in the high ones.
// The second parameter is the command code 0, 1 or 2.
constexpr uint32_t CMD_DOWNLOADER = 1236;

// The name used in the trace ("UM_STATUS_TEXT", ..., "WM_CLOSE",
// "CMD_DOWNLOADER" for WM_COMMAND with CMD_DOWNLOADER), or the number in
// decimal for an unknown message.
const char* MessageName(uint32_t message);

// True for the notifications whose first parameter is a text.
bool CarriesText(uint32_t message);

}  // namespace ui
