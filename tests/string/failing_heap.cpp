/*
 * Replaces the global nothrow operator new and new[] with forms that first ask one shared
 * countdown whether to refuse. A FailingNothrowNew object arms that countdown in its constructor
 * and disarms it in its destructor. The state is global, so one object at a time may be live, and
 * Works() arms one itself on its first call.
 */
#include "failing_heap.h"

#include <new>

namespace {

bool g_armed = false;
bool g_andAfter = false;
int g_countdown = 0;
int g_requests = 0;
bool g_refused = false;

bool RefuseThisOne() {
  if (!g_armed) return false;
  ++g_requests;
  // With nth = 2, two requests are granted and the third is refused.
  if (g_countdown > 0) {
    --g_countdown;
    return false;
  }
  // Disarming here also stops the counting, so Requests() then includes the refused request but
  // none after it.
  if (!g_andAfter) g_armed = false;
  g_refused = true;
  return true;
}

}  // namespace

FailingNothrowNew::FailingNothrowNew(int nth, bool andAfter) {
  g_countdown = nth;
  g_andAfter = andAfter;
  g_requests = 0;
  g_refused = false;
  g_armed = true;
}

FailingNothrowNew::~FailingNothrowNew() { g_armed = false; }

bool FailingNothrowNew::Works() {
  static const bool works = [] {
    FailingNothrowNew failing(0);
    char* probe = new (std::nothrow) char[1];
    delete[] probe;
    return probe == nullptr;
  }();
  return works;
}

bool FailingNothrowNew::Refused() const { return g_refused; }

int FailingNothrowNew::Requests() const { return g_requests; }

// Granted requests go to the ordinary throwing forms, so every block is still released by the
// matching delete (sanitizers check the pairing).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (RefuseThisOne()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (RefuseThisOne()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
