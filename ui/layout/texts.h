// The launcher window's texts as both windows show them: what each label
// says for a notification, the first texts, and the text-table keys of the
// accessible names. All from the text table, through the safe formatter.
#pragma once

#include <cstdint>
#include <string>

namespace ui::layout {

// The rate label for `bytes_per_second` ("DownloadProgress", in KB/s).
std::string RateText(uint32_t bytes_per_second);
// The game-version label for `version` ("GameVersion").
std::string GameVersionText(const std::string& version);
// The latest-version label for `version` ("LatestGameVersion").
std::string LatestVersionText(const std::string& version);
// The quiet line in the page's place when no page can be shown
// ("NewsUnavailable").
std::string NewsUnavailableText();

// The labels' texts before the first notification.
inline constexpr char kFirstStatusText[] = "state";
inline constexpr char kFirstRateText[] = "progress";
inline constexpr char kFirstGameVersionText[] = "GameVer";

// Text-table keys: the window's title, the labels' font family, and the
// accessible names of the buttons and the bar.
inline constexpr char kTitleKey[] = "AppName";
inline constexpr char kFontKey[] = "FontName";
inline constexpr char kStartNameKey[] = "StartButton";
inline constexpr char kMinimiseNameKey[] = "MinimiseButton";
inline constexpr char kCloseNameKey[] = "CloseButton";
inline constexpr char kProgressNameKey[] = "ProgressBar";

// The title of the page's alert() boxes.
inline constexpr char kAlertTitle[] = "Caption";

}  // namespace ui::layout
