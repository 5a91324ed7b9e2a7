// The name under which a download is kept on disk. The engine (its local
// copies) and the download client (the file it writes) both name a file
// through this one rule, so an address is saved and read under one name.
#pragma once

#include <string>
#include <string_view>

namespace net {

// The file name for `address`, one URL or a comma-separated list of mirrors
// (double quotes protect a comma): taken from the list's last item, as every
// mirror of a list serves the same file. The name is the last segment of
// the item's path ("/" and "\" both separate), with the scheme and host
// left out, cut before the first "?" or "#", and percent-decoded; bytes that
// are not sound in a file name (control characters, / \ : * ? " < > |, and
// bytes that aren't UTF-8) become "_". "" when nothing usable is left (an
// empty list, a path ending in "/", "." or "..").
std::string LocalFileName(std::string_view address);

// `folder` + "/" + LocalFileName(address), or "" when the name is "".
std::string LocalFilePath(const std::string& folder, std::string_view address);

}  // namespace net
