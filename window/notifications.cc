// Names of the notifications for the trace.
#include "window/notifications.h"

#include <cstdio>

namespace ui {

const char* MessageName(uint32_t message) {
  switch (message) {
    case UM_STATUS_TEXT:
      return "UM_STATUS_TEXT";
    case UM_PROGRESS_RANGE:
      return "UM_PROGRESS_RANGE";
    case UM_PROGRESS_POS:
      return "UM_PROGRESS_POS";
    case UM_DOWNLOAD_RATE:
      return "UM_DOWNLOAD_RATE";
    case UM_DOWNLOADER_DONE:
      return "UM_DOWNLOADER_DONE";
    case UM_UPDATE_DONE:
      return "UM_UPDATE_DONE";
    case UM_GAME_VERSION:
      return "UM_GAME_VERSION";
    case UM_LAUNCHER_VERSION:
      return "UM_LAUNCHER_VERSION";
    case UM_LATEST_GAME_VERSION:
      return "UM_LATEST_GAME_VERSION";
    case UM_LATEST_LAUNCHER_VERSION:
      return "UM_LATEST_LAUNCHER_VERSION";
    case UM_DOWNLOADER_PROGRESS:
      return "UM_DOWNLOADER_PROGRESS";
    case WM_CLOSE:
      return "WM_CLOSE";
    case WM_COMMAND:
      return "CMD_DOWNLOADER";
    default:
      break;
  }
  thread_local char number[16];
  std::snprintf(number, sizeof number, "%u", message);
  return number;
}

bool CarriesText(uint32_t message) {
  return message == UM_STATUS_TEXT || message == UM_GAME_VERSION ||
         message == UM_LAUNCHER_VERSION || message == UM_LATEST_GAME_VERSION ||
         message == UM_LATEST_LAUNCHER_VERSION;
}

}  // namespace ui
