// Named cross-process markers, like Windows' named mutexes: the holder keeps
// the mark while it runs and it vanishes when the holder dies. Names are
// bytes and are scoped per user: they live under $XDG_RUNTIME_DIR, or a
// private folder under /tmp for the user when it is unset.
#pragma once

#include <string>

namespace platform {

// The per-user folder for named objects (mutexes, window endpoints):
// $XDG_RUNTIME_DIR when set (created with mode 0700 when missing), else
// PrivateFolderUnder("/tmp"). When that folder can't be used, says why once
// per process on standard error and in the trace ("runtime-folder-refused")
// and returns an empty text with errno set to EACCES.
std::string RuntimeDirectory();
// ROOT/launcher-<uid>, created with mode 0700 when missing, when it is a
// folder (not a link) owned by this user with mode 0700 exactly; otherwise
// an empty text and `why` names the folder and the fault. Another user who
// made or holds that folder could take the markers or bind the endpoints.
std::string PrivateFolderUnder(const std::string& root, std::string* why);
// A file name under RuntimeDirectory() for a named object: the prefix and
// the name's bytes, each byte outside [A-Za-z0-9_.-] written as %XX. An
// empty text when RuntimeDirectory() is refused: callers must then fail.
std::string RuntimeObjectPath(const std::string& prefix, const std::string& name);

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex `name`, as CreateMutex with initial ownership does:
  // when no one holds it, this object now holds it (until Release or its
  // destruction) and `already_exists` is false; when another holder has it,
  // this object holds nothing and `already_exists` is true. Probing never
  // takes the mark from its holder. False only when the system refused.
  bool Create(const std::string& name, bool* already_exists);
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// True when some process holds the mutex `name` (it is created and released
// at once when no one does).
bool MutexExists(const std::string& name);

}  // namespace platform
