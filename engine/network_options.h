// The player's network options: the speed limit and the proxy, from
// launcher.ini's [Launcher] section and the environment, applied to the
// download client's settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/download_settings.h"

namespace engine {

// The speed limit in KiB per second from `text` (blanks around digits
// allowed); false when it is empty, not a whole number, or above 4194304
// (4 GiB/s).
bool ParseKBps(std::string_view text, uint64_t* kbps);

// Sets `settings`' speed limit from "MaxDownloadKBps" in launcher.ini at
// `launcher_ini` (section "Launcher") or LAUNCHER_MAX_KBPS, which wins;
// 0 means no limit. An unreadable value is ignored (with a line in the
// debug output). Sets its proxy from "Proxy" when that is not empty.
// Values left unset keep what `settings` held.
void ApplyNetworkOptions(const std::string& launcher_ini, net::DownloadSettings* settings);

}  // namespace engine
