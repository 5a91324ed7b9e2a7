// epktool: pack a folder into an archive, list, extract and verify archives,
// make a patch from two installation trees, print a file's MD5.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/format.h"
#include "pack/epk_report.h"
#include "platform/fault.h"
#include "platform/message_box.h"
#include "tools/epktool/commands.h"

namespace {

constexpr char kHelp[] =
    "usage: epktool COMMAND [ARGS]\n"
    "\n"
    "  pack DIR ARCHIVE [--method stored|lzo|lzma]\n"
    "      pack the folder tree DIR into a new ARCHIVE (default method lzma)\n"
    "  list ARCHIVE\n"
    "      one line per live item: kind (d or f), path, stored and unpacked\n"
    "      length, method\n"
    "  extract ARCHIVE DIR\n"
    "      write the archive's tree below DIR (unsafe paths are skipped)\n"
    "  verify ARCHIVE\n"
    "      check that every item decodes and the header and table are\n"
    "      consistent; exit status 1 on any fault\n"
    "  mkpatch OLD NEW OUTDIR --from V1 --to V2 [--prefix P] [--suffix S]\n"
    "          [--method stored|lzo|lzma] [--sha256] [--force]\n"
    "      write the patch from tree OLD to tree NEW as OUTDIR/P(V1-V2).S\n"
    "      (P defaults to game, S to epk) and print its patch-list line\n"
    "      V1=V2[md5], or V1=V2[sha256] with --sha256; --force replaces a\n"
    "      patch of that name\n"
    "  md5 FILE\n"
    "      print the file's MD5 digest\n"
    "  publish TREE --version V --out DIR\n"
    "      write DIR/manifest-V.ini for the game tree TREE and add its blobs to\n"
    "      the content store DIR/store/\n"
    "  verify-install INSTALL MANIFEST\n"
    "      list what differs between an installation and a manifest\n"
    "\n"
    "'epktool COMMAND --help' shows one command's usage.\n";

// The archive code's reports, in the tool's words.
const char* KeyText(std::string_view key) {
  static const struct {
    const char* key;
    const char* text;
  } kTexts[] = {
      {"OpenFileFailed", "can't open %s"},
      {"ReadEPKHeadFailed", "can't read the header of %s"},
      {"UnknowEPKFormat", "%s is damaged or not an archive (epktool verify names the fault)"},
      {"EPKSeekError", "%s has a bad table offset (%u)"},
      {"ReadEPKTableFailed", "can't read the table of %s (damaged or cut short)"},
      {"NotEnoughMemoryForCreateFP", "not enough memory to open an item"},
      {"DecompressFailed", "an item doesn't decode"},
      {"TooLongFileName", "path too long: %s"},
      {"ItemNotExistInEPK", "an item of the patch is missing or has an unsafe path; skipped"},
      {"FailInOpenEPKItem", "an item of the patch can't be opened; skipped"},
      {"FailInCheckEPKFile", "an item of the patch lies outside any archive; skipped"},
      {"FailInWriteToEPK", "writing into an archive failed"},
      {"FindFreeEPKItemFailed", "no free record left in an archive's table"},
      {"DeleteFileFailed", "can't delete %s"},
  };
  for (const auto& t : kTexts) {
    if (key == t.key) return t.text;
  }
  return nullptr;
}

void InstallReporting() {
  pack::SetReportHook([](std::string_view key, std::initializer_list<core::FormatArg> args) {
    const char* text = KeyText(key);
    epktool::Complain(text ? core::SafeFormat(text, args) : std::string(key));
  });
  // Other boxes (the codec's, a file that can't be created) are printed and
  // answered so that the tool never waits: continue, or give up.
  platform::SetBoxHandler(
      [](std::string_view text, std::string_view title, platform::Buttons buttons, const void*) {
        std::string line(title);
        if (!line.empty()) line += ": ";
        line += text;
        epktool::Complain(line);
        return buttons == platform::Buttons::kYesNo ? platform::Answer::kYes
                                                    : platform::CancellingAnswer(buttons);
      });
}

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  InstallReporting();
  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return epktool::kUsage;
  }
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return epktool::kOk;
  }
  if (command == "pack") return epktool::PackCommand(args);
  if (command == "list") return epktool::ListCommand(args);
  if (command == "extract") return epktool::ExtractCommand(args);
  if (command == "verify") return epktool::VerifyCommand(args);
  if (command == "mkpatch") return epktool::MkpatchCommand(args);
  if (command == "md5") return epktool::Md5Command(args);
  if (command == "publish") return epktool::PublishCommand(args);
  if (command == "verify-install") return epktool::VerifyInstallCommand(args);
  if (command == "apply") return epktool::ApplyCommand(args);
  epktool::Complain("unknown command \"" + command + "\"; see 'epktool --help'");
  return epktool::kUsage;
}
