// Retry/Cancel boxes of the download client.
#include "net/ask_user.h"

#include "core/app_state.h"
#include "core/exit_codes.h"
#include "platform/process.h"
#include "window/window.h"

namespace net {

bool AskRetryOrExit(ui::Window* window, std::string_view text, std::string_view title) {
  platform::Answer answer =
      window != nullptr ? window->Ask(text, title, platform::Buttons::kRetryCancel)
                        : platform::ShowMessageBox(text, title, platform::Buttons::kRetryCancel,
                                                   core::MainWindow());
  if (answer == platform::Answer::kRetry) return true;
  platform::ExitNow(core::kExitCancelled);
}

}  // namespace net
