// setenv and unsetenv on the Windows C run-time: UTF-8 in, the run-time's
// wide environment (which getenv, _wgetenv and started programs see) out.
#include "tests/support/win32/posix_env.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  std::wstring wide_name = Wide(name);
  if (!overwrite && _wgetenv(wide_name.c_str())) return 0;
  // An empty value removes the variable on Windows; programs read both as "".
  return _wputenv_s(wide_name.c_str(), Wide(value).c_str()) == 0 ? 0 : -1;
}

extern "C" int unsetenv(const char* name) {
  return _wputenv_s(Wide(name).c_str(), L"") == 0 ? 0 : -1;
}
