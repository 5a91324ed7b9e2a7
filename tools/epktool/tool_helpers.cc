// Helpers shared by epktool's commands: messages, usage, files and trees.
#include <cstdio>

#include "pack/codec.h"
#include "platform/file.h"
#include "tools/epktool/commands.h"

namespace epktool {
namespace {

constexpr int kMaxTreeDepth = 128;

bool Walk(const std::string& root, const std::string& rel, int depth, std::vector<TreeEntry>* out,
          std::string* error) {
  if (depth > kMaxTreeDepth) {
    *error = "folders nested too deep below " + root;
    return false;
  }
  std::string folder = rel.empty() ? root : platform::JoinPath(root, rel);
  std::vector<std::string> names;
  if (!platform::ListDirectory(folder, &names)) {
    *error = "can't list " + folder;
    return false;
  }
  for (const std::string& name : names) {
    if (name.find('\\') != std::string::npos) {
      *error = "a name holds a backslash, which archives use as separator: " + folder + "/" + name;
      return false;
    }
    std::string child_rel = rel.empty() ? name : rel + "/" + name;
    std::string item = child_rel;
    for (char& c : item) {
      if (c == '/') c = '\\';
    }
    std::string full = platform::JoinPath(root, child_rel);
    if (platform::IsDirectory(full)) {
      out->push_back({item, true});
      if (!Walk(root, child_rel, depth + 1, out, error)) return false;
    } else if (platform::IsRegularFile(full)) {
      out->push_back({item, false});
    }
  }
  return true;
}

}  // namespace

void Complain(const std::string& text) { std::fprintf(stderr, "epktool: %s\n", text.c_str()); }

int Usage(const char* usage, bool asked) {
  std::fputs(usage, asked ? stdout : stderr);
  return asked ? kOk : kUsage;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

bool ListTree(const std::string& root, std::vector<TreeEntry>* out, std::string* error) {
  out->clear();
  if (!platform::IsDirectory(root)) {
    *error = root + " is not a folder";
    return false;
  }
  return Walk(root, "", 0, out, error);
}

int MethodByName(const std::string& name) {
  if (name == "stored") return pack::kMethodStored;
  if (name == "lzo") return pack::kMethodLzo;
  if (name == "lzma") return pack::kMethodLzma;
  return -1;
}

const char* MethodName(int method) {
  switch (method) {
    case 0:
      return "-";
    case pack::kMethodStored:
      return "stored";
    case pack::kMethodLzo:
    case pack::kMethodLzoAlt:
      return "lzo";
    case pack::kMethodLzma:
      return "lzma";
    default:
      return "unknown";
  }
}

}  // namespace epktool
