// The commands of epktool, the operators' tool for pack archives and patches,
// and the small helpers they share.
#pragma once

#include <string>
#include <vector>

namespace epktool {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Each command takes the words after its name; it prints its own usage for
// --help and returns kUsage for wrong arguments.
int PackCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int ExtractCommand(const std::vector<std::string>& args);
int VerifyCommand(const std::vector<std::string>& args);
int MkpatchCommand(const std::vector<std::string>& args);
int Md5Command(const std::vector<std::string>& args);
// The manifest of a version with its content store, and the check of an
// installation against a manifest.
int PublishCommand(const std::vector<std::string>& args);
int VerifyInstallCommand(const std::vector<std::string>& args);
// Not in the help: applies a patch to a folder as the launcher does (tests
// and operators' rehearsals).
int ApplyCommand(const std::vector<std::string>& args);

// "epktool: <text>" on standard error. Outside texts are never formats.
void Complain(const std::string& text);
// Prints `usage` to standard output (asked for) or standard error (wrong
// arguments) and returns kOk or kUsage.
int Usage(const char* usage, bool asked);
// True when `args` holds "--help" or "-h".
bool WantsHelp(const std::vector<std::string>& args);

// Files and folders below `root`, as backslash paths relative to it, in
// sorted order, folders before what they hold.
struct TreeEntry {
  std::string path;
  bool directory;
};
bool ListTree(const std::string& root, std::vector<TreeEntry>* out, std::string* error);

// The compression method named "stored", "lzo" or "lzma"; -1 otherwise.
int MethodByName(const std::string& name);
const char* MethodName(int method);

}  // namespace epktool
