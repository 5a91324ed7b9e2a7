// The fault plan behind the file layer: counters of writes (and flushes),
// renames and reads, and the one misbehaving operation a test asked for.
#include "platform/fault.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/process.h"

namespace platform {
namespace {

std::mutex g_plan_mutex;
FaultPlan g_plan;
std::atomic<bool> g_active{false};
std::atomic<uint64_t> g_writes{0};
std::atomic<uint64_t> g_renames{0};
std::atomic<uint64_t> g_reads{0};

FaultPlan CurrentPlan() {
  std::lock_guard<std::mutex> lock(g_plan_mutex);
  return g_plan;
}

void FailWith(const FaultPlan& plan) { errno = plan.error ? plan.error : EIO; }

}  // namespace

void SetFaultPlan(const FaultPlan& plan) {
  std::lock_guard<std::mutex> lock(g_plan_mutex);
  g_plan = plan;
  g_writes = 0;
  g_renames = 0;
  g_reads = 0;
  g_active = plan.kind != FaultKind::kNone;
}

void ClearFaultPlan() { SetFaultPlan(FaultPlan{}); }

uint64_t WriteCount() { return g_writes.load(); }
uint64_t RenameCount() { return g_renames.load(); }
uint64_t ReadCount() { return g_reads.load(); }

void LoadFaultPlanFromEnvironment() {
#ifndef LAUNCHER_FAULT_INJECTION
  // A build for players never lets its environment break its writes.
  return;
#endif
  const char* spec = std::getenv("LAUNCHER_FAULT");
  if (!spec || !*spec) return;
  std::string text(spec);
  size_t colon = text.find(':');
  if (colon == std::string::npos) return;
  std::string kind = text.substr(0, colon);
  FaultPlan plan;
  plan.at = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
  if (kind == "crash-write")
    plan.kind = FaultKind::kCrashWrite;
  else if (kind == "fail-write")
    plan.kind = FaultKind::kFailWrite;
  else if (kind == "short-write")
    plan.kind = FaultKind::kShortWrite;
  else if (kind == "fail-rename")
    plan.kind = FaultKind::kFailRename;
  else if (kind == "short-read")
    plan.kind = FaultKind::kShortRead;
  else if (kind == "fail-read")
    plan.kind = FaultKind::kFailRead;
  else
    return;
  SetFaultPlan(plan);
}

namespace fault_internal {

bool BeforeWrite(bool* half) {
  *half = false;
  uint64_t n = ++g_writes;
  if (!g_active.load(std::memory_order_relaxed)) return true;
  FaultPlan plan = CurrentPlan();
  switch (plan.kind) {
    case FaultKind::kCrashWrite:
      if (n == plan.at) ExitNow(plan.exit_code);
      return true;
    case FaultKind::kFailWrite:
      if (n == plan.at || (plan.sticky && n > plan.at)) {
        FailWith(plan);
        return false;
      }
      return true;
    case FaultKind::kShortWrite:
      *half = n == plan.at;
      return true;
    default:
      return true;
  }
}

bool BeforeRename() {
  uint64_t n = ++g_renames;
  if (!g_active.load(std::memory_order_relaxed)) return true;
  FaultPlan plan = CurrentPlan();
  if (plan.kind == FaultKind::kFailRename && n == plan.at) {
    FailWith(plan);
    return false;
  }
  return true;
}

bool BeforeRead(bool* half) {
  *half = false;
  uint64_t n = ++g_reads;
  if (!g_active.load(std::memory_order_relaxed)) return true;
  FaultPlan plan = CurrentPlan();
  if (plan.kind == FaultKind::kFailRead && n == plan.at) {
    FailWith(plan);
    return false;
  }
  *half = plan.kind == FaultKind::kShortRead && n == plan.at;
  return true;
}

}  // namespace fault_internal
}  // namespace platform
