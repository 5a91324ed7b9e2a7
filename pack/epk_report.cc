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

}  // namespace

void ReportKey(std::string_view key, std::initializer_list<core::FormatArg> args, int system_code) {
  if (Hook()) {
    Hook()(key, args);
    return;
  }
  std::string text = core::GetText(key);
  core::ReportSystemError(system_code, text, args);
}

void SetReportHook(ReportHook hook) { Hook() = std::move(hook); }

}  // namespace pack
