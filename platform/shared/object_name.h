// The file name of a named object (mutex or window endpoint) inside the
// runtime folder, the same on every system.
#pragma once

#include <string>

namespace platform {

// `prefix` followed by `name` with every byte other than letters, digits,
// "_", "." and "-" written as %XX; a name of dots only is prefixed with
// "%2E" so it never becomes "." or "..".
std::string ObjectFileName(const std::string& prefix, const std::string& name);

}  // namespace platform
