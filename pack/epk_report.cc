// Failure reports of the archive code by text-table key.
#include "pack/epk_report.h"

#include <string>
#include <utility>

#include "core/launcher_table.h"
#include "core/report_error.h"

namespace pack {
namespace {

ReportHook& Hook() {
  static ReportHook hook;
  return hook;
}

// The innermost QuietReports of this thread, or null.
thread_local QuietReports* quiet = nullptr;

}  // namespace

void ReportKey(std::string_view key, std::initializer_list<core::FormatArg> args, int system_code) {
  if (quiet != nullptr) {
    quiet->Record(key);
    return;
  }
  if (Hook()) {
    Hook()(key, args);
    return;
  }
  std::string text = core::GetText(key);
  core::ReportSystemError(system_code, text, args);
}

void SetReportHook(ReportHook hook) { Hook() = std::move(hook); }

QuietReports::QuietReports() : outer_(quiet) { quiet = this; }

QuietReports::~QuietReports() { quiet = outer_; }

void QuietReports::Record(std::string_view key) {
  if (first_key_.empty()) first_key_ = std::string(key);
}

}  // namespace pack
