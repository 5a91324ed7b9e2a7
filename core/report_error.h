// ReportError: the one Yes/No box for internal and platform failures. It
// formats the message, adds the code and text of the failed system call
// that caused the report (only when one did), asks "Continue?" under the
// title " Message:"; Yes returns, No ends the process at once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/format.h"

namespace core {

// The title of ReportError's box, so front-ends can tell a failure report
// from a question although both ask Yes/No.
constexpr std::string_view kReportTitle = " Message:";
// The answer Yes (the Windows IDYES), the only value ReportError returns.
constexpr int kReportYes = 6;
// The exit status when the user answers No. Windows ends with 0xE06D7363,
// which an 8-bit POSIX status can't hold; 99 is ours and documented.
constexpr int kReportNoExitCode = 99;

// Shows the report of a fault that no system call caused (damaged data, a
// broken pool block, a bad address): no system code is shown, whatever the
// thread's last error happens to be. With no arguments the text is shown as
// it stands (a "%" in it is not a directive); with arguments it is
// formatted by SafeFormat. Then "\r\nContinue?" is appended. The whole
// message is at most 1023 UTF-16 units (the box's buffer on Windows): a
// longer one loses the end of its text, cut at a character boundary, and
// always keeps the question. Returns kReportYes, or ends the process with
// kReportNoExitCode on No.
int ReportError(std::string_view format, std::initializer_list<FormatArg> args = {});

// Shows the report of a failed system call, as ReportError does, with
// `system_code` captured at that call (platform::LastError() read right
// after it failed, before any other call): when it is not 0 the message
// becomes "<message>\r\nSystemCode:<code> Info:<system text>".
int ReportSystemError(int system_code, std::string_view format,
                      std::initializer_list<FormatArg> args = {});

// The message that ReportError would show for `error_code` (for tests).
std::string BuildReportMessage(std::string_view format, std::initializer_list<FormatArg> args,
                               int error_code);

}  // namespace core
