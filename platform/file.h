// Files, folders and read-only mappings: the one place where the code meets
// the operating system's file calls. Every write, flush, rename and read goes
// through the fault plan of fault.h, so tests can make them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class Access { kRead, kWrite, kReadWrite };

enum class Disposition {
  kOpenExisting,  // fails when the file is missing
  kOpenAlways,    // creates a missing file, keeps an existing one
  kCreateAlways,  // creates or truncates
  kCreateNew,     // fails when the file exists
};

// An open file. Move-only; closes on destruction. Positions are 64-bit.
// Every failing call leaves errno as the system set it (see error.h).
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Reads up to `size` bytes at the current position; returns the count read
  // (0 at the end of the file) or -1 on failure. Retries interrupted calls and
  // short reads until `size` bytes or the end of the file.
  int64_t Read(void* buffer, size_t size);
  // Writes `size` bytes at the current position; returns the count written,
  // which is less than `size` only when the system refused the rest (a full
  // disk), or -1 on failure.
  int64_t Write(const void* buffer, size_t size);
  // The same at an explicit position; the current position is not moved.
  int64_t ReadAt(uint64_t position, void* buffer, size_t size);
  int64_t WriteAt(uint64_t position, const void* buffer, size_t size);
  // Moves the current position; returns the new position or -1.
  int64_t Seek(uint64_t position);
  int64_t Tell() const;
  // Size in bytes, or -1.
  int64_t Size() const;
  bool Truncate(uint64_t size);
  // Flushes the file's data to the disk (fsync).
  bool Sync();
  // Closes now; returns false when the close reported an error.
  bool Close();

 private:
  int fd_ = -1;
};

// Opens `path` (UTF-8, this system's separators). Invalid File on failure.
// Files are created with mode 0644 (less the umask).
File OpenFile(const std::string& path, Access access, Disposition disposition);

// True when a file system entry (file or folder) matches `pattern`, which may
// hold the wildcards "*" and "?" in its last component.
bool PathMatchExists(const std::string& pattern);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// Creates one folder (mode 0755); true when it exists afterwards.
bool MakeDirectory(const std::string& path);
// Removes a file (not a folder); true when it is gone afterwards, also when it
// was never there.
bool RemoveFile(const std::string& path);
// Renames over an existing target in one step (the rename system call).
bool RenameFile(const std::string& from, const std::string& to);
// Names of the entries of a folder, without "." and "..", sorted bytewise.
bool ListDirectory(const std::string& path, std::vector<std::string>* names);
// Mode bits of a file (permission bits only), or -1.
int FileMode(const std::string& path);
bool SetFileMode(const std::string& path, int mode);
// Flushes a folder's entries (after a rename into it). Counts as a flush
// for the fault plan.
bool SyncDirectory(const std::string& path);
// Bytes free to this user on the file system that holds `path`; 0 on failure.
uint64_t FreeDiskSpace(const std::string& path);
// The current directory, and changing it.
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& path);

// Replaces `path` as a whole: writes `data` to a temporary file in the same
// folder, flushes it, gives it `mode` (or the old file's mode when `mode` is
// -1 and the file exists, else 0644), renames it over `path` and flushes the
// folder. On failure the old file is untouched and the temporary removed;
// temporaries left by a replacement whose process died are removed first.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size, int mode = -1);

// Replacing a file crash-safely with contents written piece by piece: at
// every moment `path` holds either its old contents or its new ones.
//
// CreateReplacement creates a new, empty temporary file for `path` in the
// same folder, named after `path` and this process (its path goes to
// *temp_path), after removing the temporaries that earlier replacements of
// `path` left when their process died. Invalid File on failure.
File CreateReplacement(const std::string& path, std::string* temp_path);
// CommitReplacement completes it: flushes and closes `file`, gives it the
// permission bits `mode` (-1 keeps those it was created with), renames it
// over `path` (also over a read-only file, whose read-only state the new
// file then keeps only when `mode` says so) and, with `sync_folder`,
// flushes the folder (a caller replacing many files may flush each folder
// once afterwards with SyncDirectory instead). True when every step
// succeeded. A failure before the rename removes the temporary and leaves
// `path` untouched; a failed folder flush after it leaves the new contents
// in place and still returns false.
bool CommitReplacement(File file, const std::string& temp_path, const std::string& path, int mode,
                       bool sync_folder = true);
// Gives up a replacement: closes `file` and removes the temporary.
void AbandonReplacement(File file, const std::string& temp_path);

// A read-only view of part of a file. Move-only; unmaps on destruction.
class MappedView {
 public:
  MappedView() = default;
  ~MappedView();
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Maps `length` bytes of `file` from `offset`, which must be a multiple of
  // AllocationGranularity(). A length of 0 fails. False on failure.
  bool Map(const File& file, uint64_t offset, size_t length);
  void Unmap();
  // Tells the system that the pages wholly inside [offset, offset + length)
  // of the view won't be read again soon, so their memory may go back to
  // it; reading them later still works (they are read in again).
  void Release(size_t offset, size_t length) const;
  const uint8_t* data() const { return data_; }
  size_t size() const { return length_; }

 private:
  const uint8_t* data_ = nullptr;
  void* base_ = nullptr;
  size_t length_ = 0;
  size_t mapped_length_ = 0;
};

// The alignment that mapping offsets need (the page size here).
size_t AllocationGranularity();

// The separator of paths on this system, and the conversion of an archive's
// backslash path ("data\\map\\a.epk") into a path of this system.
constexpr char kPathSeparator = '/';
std::string ToNativePath(const std::string& archive_path);
// Joins two parts with one separator.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
