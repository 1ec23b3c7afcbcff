#include "driver/Interrupts.h"

#include <atomic>
#include <csignal>

namespace {

// Lock-free atomics are safe to use in a signal handler.
std::atomic<bool> deferred{false};
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int signal) {
  if (deferred.load()) {
    requested.store(true);
    return;
  }
  // Nothing needs undoing yet: end the way the signal ends any program.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void deferInterrupts() { deferred.store(true); }

bool interruptRequested() { return requested.load(std::memory_order_relaxed); }
