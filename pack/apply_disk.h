// The plain files and folders a patch writes on disk. A plain file is
// replaced crash-safely (a temporary beside it, flushed, renamed over it, the
// folder flushed by the caller) and keeps the mode of the file it replaces.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace pack {

// Creates every folder along `path` (a path of this system) and the folder
// `path` itself; failures (folders that exist already) are ignored.
void CreateDirectories(const std::string& path);

// Starts writing the new contents of the plain file `path`: creates its
// folders and a temporary file beside it (its path goes to *temp_path), to
// be put in place by CommitDiskFile. A folder in the place of the file is
// reported with "DeleteFileFailed" and the path. An invalid File when the
// temporary can't be created; `path` is untouched then.
platform::File CreateDiskFile(const std::string& path, std::string* temp_path);

// Puts the written temporary in place of `path` (see CreateDiskFile). The
// new file gets the permission bits of the file it replaces; a file that is
// new gets those it was created with, plus the executable bits matching its
// read bits when `contents` starts with an ELF header or "#!" (a program or
// a script). True once the new contents are flushed and renamed to `path`;
// false when the flush or the rename failed (the temporary is gone then, and
// `path` holds its old contents). The folder is not flushed here: the
// caller flushes each folder of DiskFolderOf once, after its last file.
bool CommitDiskFile(platform::File file, const std::string& temp_path, const std::string& path,
                    std::string_view contents);

// The folder that holds the plain file `path` ("." when it names none).
std::string DiskFolderOf(const std::string& path);

// True when `contents` starts like a program or a script: an ELF header
// ("\x7f" "ELF") or "#!".
bool LooksExecutable(std::string_view contents);

}  // namespace pack
