// Named markers on POSIX: an flock on a file in the per-user runtime folder,
// held while the holder runs and dropped by the system when it dies.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/shared/object_name.h"
#include "platform/trace.h"

namespace platform {

std::string PrivateFolderUnder(const std::string& root, std::string* why) {
  std::string dir = root + "/launcher-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken bits; the folder is ours, so set them.
    ::chmod(dir.c_str(), 0700);
  } else if (errno != EEXIST) {
    *why = dir + ": " + ErrorText(errno);
    return "";
  }
  // Opened without following a link: what is checked is what is used. The
  // sticky /tmp keeps others from swapping a folder of ours afterwards.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *why = dir + " is not a folder (" + ErrorText(errno) + ")";
    if (fd >= 0) ::close(fd);
    return "";
  }
  ::close(fd);
  if (st.st_uid != ::geteuid()) {
    *why = dir + " belongs to user " + std::to_string(st.st_uid) + ", not to this user";
    return "";
  }
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *why = dir + " has mode " + mode + ", not 0700";
    return "";
  }
  return dir;
}

std::string RuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    std::string dir = xdg;
    ::mkdir(dir.c_str(), 0700);  // an existing folder is used as it is
    return dir;
  }
  std::string why;
  std::string dir = PrivateFolderUnder("/tmp", &why);
  if (dir.empty()) {
    // Said once per process; every named object then fails to open.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      std::fprintf(stderr,
                   "launcher: refusing the folder for named objects: %s; remove it or set "
                   "XDG_RUNTIME_DIR\n",
                   why.c_str());
      Trace({"runtime-folder-refused", why});
    }
    errno = EACCES;
  }
  return dir;
}

std::string RuntimeObjectPath(const std::string& prefix, const std::string& name) {
  std::string file = ObjectFileName(prefix, name);
  std::string dir = RuntimeDirectory();
  if (dir.empty()) return "";
  return dir + "/" + file;
}

NamedMutex::~NamedMutex() { Release(); }

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool NamedMutex::Create(const std::string& name, bool* already_exists) {
  Release();
  *already_exists = false;
  std::string path = RuntimeObjectPath("mutex-", name);
  if (path.empty()) return false;  // no private folder; errno says so
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      *already_exists = true;
      return true;
    }
    errno = err;
    return false;
  }
  fd_ = fd;
  return true;
}

void NamedMutex::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool MutexExists(const std::string& name) {
  NamedMutex probe;
  bool exists = false;
  if (!probe.Create(name, &exists)) return false;
  return exists;
}

}  // namespace platform
