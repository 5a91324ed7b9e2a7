// launcher-fetch: downloads one file with the launcher's own client and
// shows on the terminal what the launcher window would show, so operators
// can check mirrors, redirects and resume behaviour from a shell.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/launcher_table.h"
#include "net/http_socket.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "window/window.h"

namespace {

constexpr const char* kHelp =
    "usage: launcher-fetch [options] URLLIST OUTDIR\n"
    "\n"
    "Downloads one file with the launcher's download client, as the launcher\n"
    "does during an update, and prints its status lines, size, progress and\n"
    "transfer rate to the terminal.\n"
    "\n"
    "  URLLIST  mirrors of one file, separated by commas (double quotes protect\n"
    "           a comma), for example\n"
    "           \"http://a.example/p/1.0-1.1.epk,http://b.example/p/1.0-1.1.epk\".\n"
    "           They are tried in turn, round and round, until the file is\n"
    "           complete. http:// and https:// URLs are fetched; an https\n"
    "           server must prove its identity with a certificate that the\n"
    "           system trusts, or that the file named by LAUNCHER_CA_FILE\n"
    "           (PEM) vouches for.\n"
    "  OUTDIR   folder that receives the file, named after the last URL's\n"
    "           file name (decoded, without query or fragment). A partial\n"
    "           file there is resumed with a byte range.\n"
    "\n"
    "options:\n"
    "  --cache           let proxies answer from their cache (the launcher\n"
    "                    allows this for patches); by default every request\n"
    "                    carries \"Cache-Control: no-cache\"\n"
    "  --quiet           print status lines only, no progress line\n"
    "  --texts FILE      user texts to show (default: launcher/launcher_table.ini\n"
    "                    when it exists; otherwise the built-in English texts)\n"
    "  --stall-ms N      give up on a silent server after N ms (default 20000)\n"
    "  --max-kbps N      receive at most N KiB per second on average (default:\n"
    "                    no limit)\n"
    "  --help            this text\n"
    "\n"
    "Message boxes (unknown host, file can't be written, disk full) are asked\n"
    "on the terminal, where Cancel ends the program with status 3;\n"
    "LAUNCHER_ANSWERS=retry,cancel,... answers them in order instead (a\n"
    "scripted cancel ends it as it ends the launcher, with status 2).\n"
    "The proxy variables http_proxy (else HTTP_PROXY) for http addresses,\n"
    "https_proxy (else HTTPS_PROXY) for https ones, and no_proxy (else\n"
    "NO_PROXY) apply as they do to the launcher. Interrupting the program\n"
    "(Ctrl+C) keeps the\n"
    "partial file for a later resume.\n"
    "\n"
    "Exit status: 0 when the file is complete, 1 when the list holds no usable\n"
    "URL, 2 for wrong arguments or a scripted cancel, 3 when a box was\n"
    "cancelled on the terminal.\n";

// The English text table, the bytes of res/launcher_table.ini.
constexpr unsigned char kEnglishTable[] = {
#include "english_table.inc"
};

// Prints the notifications of a download; handles them on the posting
// thread (there is no window thread here).
class TerminalWindow : public ui::Window {
 public:
  explicit TerminalWindow(bool quiet) : quiet_(quiet) {}

 protected:
  void DoPost(ui::Notification n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (n.message) {
      case ui::UM_STATUS_TEXT:
        EndProgressLine();
        std::printf("%s\n", n.text.c_str());
        break;
      case ui::UM_PROGRESS_RANGE:
        range_ = n.wparam;
        break;
      case ui::UM_PROGRESS_POS:
        position_ = n.wparam;
        ShowProgress();
        break;
      case ui::UM_DOWNLOAD_RATE:
        rate_ = n.wparam;
        break;
      default:
        break;
    }
    std::fflush(stdout);
  }
  int64_t DoSend(ui::Notification n) override {
    DoPost(std::move(n));
    return 0;
  }

 private:
  void ShowProgress() {
    if (quiet_ || range_ <= 0) return;
    double percent = 100.0 * static_cast<double>(position_) / static_cast<double>(range_);
    std::printf("\r  %5.1f%%  %.1f KiB/s   ", percent, static_cast<double>(rate_) / 1024.0);
    progress_shown_ = true;
  }
  void EndProgressLine() {
    if (progress_shown_) std::printf("\n");
    progress_shown_ = false;
  }

  std::mutex mutex_;
  bool quiet_;
  bool progress_shown_ = false;
  int64_t range_ = 0;
  int64_t position_ = 0;
  int64_t rate_ = 0;
};

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::LoadFaultPlanFromEnvironment();
  net::DownloadSettings settings;
  bool cache = false;
  bool quiet = false;
  std::string texts = "launcher/launcher_table.ini";
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--cache") {
      cache = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--texts" && i + 1 < argc) {
      texts = argv[++i];
    } else if (arg == "--max-kbps" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long long value = std::strtoull(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || value > (4ull << 20)) return Usage();
      settings.max_bytes_per_second = value * 1024;
    } else if (arg == "--stall-ms" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long value = std::strtoul(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || value == 0) return Usage();
      settings.stall_timeout_ms = static_cast<uint32_t>(value);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) return Usage();
  if (!platform::IsRegularFile(texts) || !core::LoadLauncherTable(texts)) {
    core::LoadLauncherTableText(kEnglishTable, sizeof kEnglishTable, "(built-in English texts)");
  }
  settings.output_dir = positional[1];
  if (!platform::IsDirectory(settings.output_dir)) {
    std::fprintf(stderr, "launcher-fetch: %s is not a folder\n", settings.output_dir.c_str());
    return 2;
  }
  platform::SetBoxHandler(
      [](std::string_view text, std::string_view title, platform::Buttons buttons, const void*) {
        platform::Answer answer = platform::AskOnTerminal(text, title, buttons);
        if (answer != platform::Answer::kRetry) platform::ExitNow(3);
        return answer;
      });
  TerminalWindow window(quiet);
  net::HttpSocket http(settings);
  http.set_window(&window);
  if (!http.Download(positional[0], cache)) return 1;
  int result = http.Wait();
  if (result == 1) {
    std::printf("\ncomplete: %s\n", http.local_path().c_str());
    return 0;
  }
  std::fprintf(stderr, "launcher-fetch: no usable URL in the list\n");
  return 1;
}
