// Named objects' file names: their bytes escaped so any name is one plain
// file name.
#include "platform/shared/object_name.h"

namespace platform {

std::string ObjectFileName(const std::string& prefix, const std::string& name) {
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
  return file;
}

}  // namespace platform
