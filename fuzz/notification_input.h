// Shared by the window handler fuzz target and its replay through the
// Windows window: a fuzz input read as a series of notifications, each
// from the engine's workers or from another process, so both run the very
// same inputs. One record: a flags byte (bit 0: from another process, bit
// 1: hidden mode), a message selector, the first and second parameters (8
// bytes each, little-endian), a text length byte and the text (only a
// worker's notifications carry one). A short last record is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window_channel.h"
#include "window/notifications.h"
#include "window/window.h"

namespace notification_fuzz {

struct Input {
  bool from_outside = false;
  bool hidden_mode = false;
  ui::Notification notification;
};

// The messages a window meets; a selector past them names WM_USER plus
// itself, a number no one handles.
inline constexpr uint32_t kMessages[] = {ui::UM_STATUS_TEXT,
                                         ui::UM_PROGRESS_RANGE,
                                         ui::UM_PROGRESS_POS,
                                         ui::UM_DOWNLOAD_RATE,
                                         ui::UM_DOWNLOADER_DONE,
                                         ui::UM_UPDATE_DONE,
                                         ui::UM_GAME_VERSION,
                                         ui::UM_LAUNCHER_VERSION,
                                         ui::UM_LATEST_GAME_VERSION,
                                         ui::UM_LATEST_LAUNCHER_VERSION,
                                         ui::UM_DOWNLOADER_PROGRESS,
                                         ui::WM_CLOSE,
                                         ui::WM_COMMAND,
                                         platform::kShowNormalMessage};
inline constexpr size_t kMessageCount = sizeof kMessages / sizeof kMessages[0];
inline constexpr size_t kRecordHead = 19;

inline std::vector<Input> Decode(const uint8_t* data, size_t size) {
  std::vector<Input> out;
  size_t at = 0;
  while (size - at >= kRecordHead) {
    const uint8_t* head = data + at;
    Input in;
    in.from_outside = (head[0] & 1) != 0;
    in.hidden_mode = (head[0] & 2) != 0;
    uint8_t selector = head[1];
    in.notification.message =
        selector < kMessageCount ? kMessages[selector] : ui::WM_USER + selector;
    uint64_t w = 0;
    uint64_t l = 0;
    for (int i = 7; i >= 0; --i) {
      w = (w << 8) | head[2 + i];
      l = (l << 8) | head[10 + i];
    }
    std::memcpy(&in.notification.wparam, &w, sizeof w);
    std::memcpy(&in.notification.lparam, &l, sizeof l);
    size_t length = head[18];
    at += kRecordHead;
    if (size - at < length) break;
    // Another process sends numbers only.
    if (!in.from_outside)
      in.notification.text.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
    out.push_back(std::move(in));
  }
  return out;
}

}  // namespace notification_fuzz
