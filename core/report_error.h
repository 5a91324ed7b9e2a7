// ReportError: the one Yes/No box for internal and platform failures. It
// formats the message, adds the calling thread's last system error and its
// text, asks "Continue?" under the title " Message:"; Yes returns, No ends
// the process at once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/format.h"

namespace core {

// The answer Yes (the Windows IDYES), the only value ReportError returns.
constexpr int kReportYes = 6;
// The exit status when the user answers No. Windows ends with 0xE06D7363,
// which an 8-bit POSIX status can't hold; 99 is ours and documented.
constexpr int kReportNoExitCode = 99;

// Shows the report. With no arguments the text is shown as it stands (a "%"
// in it is not a directive); with arguments it is formatted by SafeFormat.
// The last error is read before anything else; when it is not 0 the message
// becomes "<message>\r\nSystemCode:<code> Info:<system text>". Then
// "\r\nContinue?" is appended. The whole message is at most 1023 UTF-16
// units (the box's buffer on Windows): a longer one loses the end of its
// text, cut at a character boundary, and always keeps the question.
// Returns kReportYes, or ends the process with kReportNoExitCode on No.
int ReportError(std::string_view format, std::initializer_list<FormatArg> args = {});

// The message that ReportError would show for `error_code` (for tests).
std::string BuildReportMessage(std::string_view format, std::initializer_list<FormatArg> args,
                               int error_code);

}  // namespace core
