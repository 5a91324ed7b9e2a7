// Reporting a failure of the archive code by its text-table key: the key's
// text is the format, filled with the arguments by the safe formatter, and
// shown through the one Yes/No error box. Tools without a text table can
// take the reports over.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/format.h"

namespace pack {

// Shows GetText(key) with `args` through ReportError, unless a hook is set:
// then the hook gets the key and the arguments instead. A report caused by a
// failed system call passes the `system_code` captured at that call
// (platform::LastError() right after it), which the box shows; any other
// report shows none. Returns when the user answered Yes (No ends the process
// there).
void ReportKey(std::string_view key, std::initializer_list<core::FormatArg> args = {},
               int system_code = 0);

// Replaces the box for every later ReportKey (an empty function restores
// it). Set once at start, before any archive work; not thread-safe.
using ReportHook =
    std::function<void(std::string_view key, std::initializer_list<core::FormatArg> args)>;
void SetReportHook(ReportHook hook);

// While one lives, reports made on its thread are only recorded: no box,
// no hook, and the caller goes on as after a Yes. For checks that look at
// archives which may be damaged and say so in their own words.
class QuietReports {
 public:
  QuietReports();
  ~QuietReports();
  QuietReports(const QuietReports&) = delete;
  QuietReports& operator=(const QuietReports&) = delete;

  // The key of the first report made meanwhile, or "".
  const std::string& first_key() const { return first_key_; }
  void Record(std::string_view key);

 private:
  QuietReports* outer_;
  std::string first_key_;
};

}  // namespace pack
