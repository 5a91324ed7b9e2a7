// The temporary file beside a file that is being replaced whole (written,
// flushed, then renamed over it), the same on every system.
#pragma once

#include <string>

namespace platform {

// Removes the temporaries that earlier replacements of `folder`/`name` left
// when their process died before the rename, and returns the path of this
// process's temporary for it: ".NAME.tmp-PID" in the same folder, so the
// rename never crosses a file system. The caller splits the path, as its
// system's separators say.
std::string PrepareReplacementTemp(const std::string& folder, const std::string& name);

}  // namespace platform
