// ReportError: builds the report text, shows the Yes/No box, ends the
// process on No.
#include "core/report_error.h"

#include <string>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace core {
namespace {

constexpr std::string_view kQuestion = "\r\nContinue?";
constexpr std::string_view kTitle = kReportTitle;
// The message buffer holds 1024 UTF-16 units with the terminator.
constexpr size_t kMaxUnits = 1023;

// The length of `text` in UTF-16 units.
size_t Utf16Units(std::string_view text) {
  size_t units = 0;
  for (size_t pos = 0; pos < text.size();) units += DecodeUtf8(text, &pos) >= 0x10000 ? 2 : 1;
  return units;
}

// Cuts `text` to at most `max_units` UTF-16 units, at a character boundary.
void CutToUnits(std::string* text, size_t max_units) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < text->size()) {
    size_t next = pos;
    size_t width = DecodeUtf8(*text, &next) >= 0x10000 ? 2 : 1;
    if (units + width > max_units) break;
    units += width;
    pos = next;
  }
  text->resize(pos);
}

}  // namespace

std::string BuildReportMessage(std::string_view format, std::initializer_list<FormatArg> args,
                               int error_code) {
  std::string message = args.size() == 0 ? std::string(format) : SafeFormat(format, args);
  if (error_code != 0) {
    message += "\r\nSystemCode:";
    message += std::to_string(static_cast<unsigned long>(static_cast<unsigned>(error_code)));
    message += " Info:";
    message += platform::ErrorText(error_code);
  }
  // The question always stays visible: a long message loses its end instead.
  size_t room = kMaxUnits - kQuestion.size();
  if (message.size() > room && Utf16Units(message) > room) CutToUnits(&message, room);
  message += kQuestion;
  return message;
}

int ReportError(std::string_view format, std::initializer_list<FormatArg> args) {
  return ReportSystemError(0, format, args);
}

int ReportSystemError(int system_code, std::string_view format,
                      std::initializer_list<FormatArg> args) {
  std::string message = BuildReportMessage(format, args, system_code);
  platform::Answer answer =
      platform::ShowMessageBox(message, kTitle, platform::Buttons::kYesNo, MainWindow());
  if (answer != platform::Answer::kYes) platform::ExitNow(kReportNoExitCode);
  return kReportYes;
}

}  // namespace core
