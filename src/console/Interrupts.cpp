#include "console/Interrupts.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

#include "console/TerminalMode.h"
#include "core/PendingOutput.h"
#include "core/StopRequest.h"

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};

// Lock-free atomics are safe to use in a signal handler.
std::atomic<bool> deferred{false};

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Takes the signal's default action (ending or stopping the process) from
// inside its own handler, where it is blocked.
void actAsDefault(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

extern "C" void onEndingSignal(int signal) {
  const int saved = errno;
  if (deferred.load() && !stopRequested()) {
    requestStopBySignal(signal);
    errno = saved;
    return;
  }
  restoreTerminal();
  settlePendingOutputs();
  actAsDefault(signal);
}

extern "C" void onSuspend(int signal) {
  const int saved = errno;
  restoreTerminal();
  actAsDefault(signal);
  // Continued: the keys take their mode again, and the next Ctrl-Z is ready.
  allowKeyMode();
  install(signal, onSuspend);
  errno = saved;
}

}  // namespace

void installInterruptHandlers() {
  initStopRequest();
  for (int signal : kEndingSignals) {
    // A signal ignored when the program started (nohup) stays ignored.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    install(signal, onEndingSignal);
  }
  struct sigaction current {};
  if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) install(SIGTSTP, onSuspend);
}

void deferInterrupts() { deferred.store(true); }
