// The plain files and folders a patch writes on disk.
#pragma once

#include <string>

#include "platform/file.h"

namespace pack {

// Creates every folder along `path` (a path of this system) and the folder
// `path` itself; failures (folders that exist already) are ignored.
void CreateDirectories(const std::string& path);

// Creates the file `path` anew for writing: an existing file loses its
// read-only state and is deleted first (a failure is reported with
// "DeleteFileFailed" and the path and gives an invalid File), then its
// folders are created. An invalid File when it can't be created.
platform::File CreateDiskFile(const std::string& path);

}  // namespace pack
