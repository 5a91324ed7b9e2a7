// Named markers on POSIX: an flock on a file in the per-user runtime folder,
// held while the holder runs and dropped by the system when it dies.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

std::string RuntimeDirectory() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (xdg && *xdg) {
    dir = xdg;
  } else {
    dir = "/tmp/launcher-" + std::to_string(::getuid());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return dir;
  return dir;
}

std::string RuntimeObjectPath(const std::string& prefix, const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file = prefix;
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '.' || c == '-';
    if (plain) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  // A name made only of dots must not become "." or "..".
  if (file.find_first_not_of('.') == std::string::npos) file = "%2E" + file;
  return RuntimeDirectory() + "/" + file;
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
