#include "common/interrupt.h"

#include <csignal>

namespace zendrel {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnSignal(int number) { g_signal = number; }

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the default action is back for a second signal
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal or a dropped remote session ends the run the same way.
  sigaction(SIGHUP, &action, nullptr);
}

void ThrowIfInterrupted() {
  if (g_signal != 0) throw Interrupted();
}

}  // namespace zendrel
