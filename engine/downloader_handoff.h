// The mini client's downloader as the launcher sees it: where its installed
// program lives, its replacement by a newly published version, and the wait
// for its first data. Process's downloader operations are built from these.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class Process;

// How long the launcher waits for the stopped downloader's program to be
// free before it tries the copy anyway.
constexpr uint64_t kDownloaderDeleteWaitMs = 30000;
// One round of the waiting loops (deleting, waiting for the first data).
constexpr uint32_t kDownloaderPollMs = 1000;
// How long the launcher waits for a downloader it has just started to open
// its window, and how often it looks.
constexpr uint64_t kDownloaderWindowWaitMs = 10000;
constexpr uint32_t kDownloaderWindowPollMs = 100;

// The installed downloader: the launcher's folder and the file name of
// newDownloaderFile; "" when that has no file name (an empty NewDownloader).
std::string InstalledDownloaderPath(const Process& process);

// Replaces the installed downloader with the published one (stale copy
// removed, running downloader told to stop, download, program check, wait
// for the old one to end, new program renamed over the old one,
// LocalDownloader recorded). Every failure leaves the installed downloader
// as it was; a downloader told to stop is then given
// the same time to end, so that it can be started again. False when the
// stop request was seen (the worker must end). Worker thread.
bool ReplaceDownloader(Process& process, uint64_t delete_wait_ms = kDownloaderDeleteWaitMs);

// Waits until the downloader's window exists, at most `wait_ms`, looking
// every kDownloaderWindowPollMs and ending early on the stop request. True
// when the window is there. Worker thread.
bool WaitForDownloaderWindow(Process& process, uint64_t wait_ms = kDownloaderWindowWaitMs);

// Waits until installDir/data/map/s10.epk exists (posting "WaitDownloader"
// first when it doesn't yet), then posts UM_DOWNLOADER_DONE. False, without
// the post, when the stop request ended the wait. Worker thread.
bool WaitForFirstData(Process& process);

}  // namespace engine
