// The fault countdown. One process-wide plan; the device's services are called on the host's
// thread, but the counters are atomic so a stray thread cannot tear them.
#include "fault_injection.h"

#include <atomic>
#include <new>

namespace simdev {
namespace {

std::atomic<uint32_t> g_mask{0};
std::atomic<uint64_t> g_nth{0};
std::atomic<bool> g_persistent{false};
std::atomic<uint64_t> g_seen{0};
std::atomic<uint64_t> g_injected{0};

}  // namespace

void FailNthCall(uint32_t mask, uint64_t nth, bool persistent) {
  g_mask.store(0);
  g_seen.store(0);
  g_injected.store(0);
  g_nth.store(nth);
  g_persistent.store(persistent);
  g_mask.store(mask);
}

void ClearFaults() {
  g_mask.store(0);
  g_seen.store(0);
  g_injected.store(0);
}

uint64_t FaultCallsSeen() { return g_seen.load(); }
uint64_t FaultsInjected() { return g_injected.load(); }

namespace detail {

bool InjectFault(FaultKind kind) {
  if ((g_mask.load(std::memory_order_relaxed) & kind) == 0) return false;
  const uint64_t index = g_seen.fetch_add(1);
  const uint64_t nth = g_nth.load();
  if (index == nth || (index > nth && g_persistent.load())) {
    g_injected.fetch_add(1);
    return true;
  }
  return false;
}

}  // namespace detail
}  // namespace simdev

// The device heap: what the plug-in's nothrow allocations come from. The throwing forms stay the
// host's, so the tools and the device's own containers are never failed by the countdown. Granted
// requests go to the throwing forms so that the matching delete releases them.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (simdev::detail::InjectFault(simdev::kFaultAllocation)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (simdev::detail::InjectFault(simdev::kFaultAllocation)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
