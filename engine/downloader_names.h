// What the launcher and the mini client's downloader both know about each
// other: the downloader's mutex and window names, its window class, its
// command codes, and the file whose existence means its first data is there.
#pragma once

#include <cstdint>

namespace engine {

// "微端下载器" in code page 936 (GBK), the bytes the downloader's mutex and
// window title carry; deliberately not UTF-8.
inline constexpr char kDownloaderName[] = "\xCE\xA2\xB6\xCB\xCF\xC2\xD4\xD8\xC6\xF7";
static_assert(sizeof kDownloaderName == 11);
// The downloader's window class, the standard dialog class.
inline constexpr char kDownloaderWindowClass[] = "#32770";

// The codes of CMD_DOWNLOADER.
inline constexpr int64_t kDownloaderStop = 0;      // before its program is replaced
inline constexpr int64_t kDownloaderPatching = 1;  // before the patch loop
inline constexpr int64_t kDownloaderStarted = 2;   // after its start, and at the end

// The first data, below the installation folder (archive form).
inline constexpr char kFirstDataPath[] = "data\\map\\s10.epk";

}  // namespace engine
