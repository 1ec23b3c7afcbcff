#include "console/TerminalMode.h"

#include <signal.h>
#include <termios.h>

#include <atomic>

namespace {

// Where the key mode stands. A handler that gives the terminal back may run
// on another thread while the mode is being switched: it waits out the
// switch (a few system calls, on a thread that takes no signal meanwhile),
// and the switch is not begun while a handler gives back.
enum ModeState : int { kNotApplied, kApplying, kApplied };
std::atomic<int> modeState{kNotApplied};
std::atomic<bool> givingBack{false};
// Written only while the state is kApplying, read by a handler only once it
// is kApplied.
std::atomic<int> terminalFd{-1};
termios saved{};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Switches `fd` to the key mode. REQUIRES: the state is kApplying.
bool switchToKeyMode(int fd) {
  // Taken afresh each time: after a suspension the shell may have set other
  // settings, and those are the ones to give back.
  if (tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  terminalFd.store(fd);
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

}  // namespace

bool applyKeyMode(int fd) {
  if (modeState.load() == kApplied) return true;
  // No handler runs on this thread halfway through the switch: it would
  // wait for the switch for ever.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int notApplied = kNotApplied;
  bool applied = false;
  if (!givingBack.load() && modeState.compare_exchange_strong(notApplied, kApplying)) {
    // A handler that began giving back meanwhile has seen kApplying and
    // waits: it is left nothing to give back.
    applied = !givingBack.load() && switchToKeyMode(fd);
    modeState.store(applied ? kApplied : kNotApplied);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return applied;
}

bool keyModeApplied() { return modeState.load() == kApplied; }

void allowKeyMode() { givingBack.store(false); }

void restoreTerminal() {
  givingBack.store(true);
  while (modeState.load() == kApplying) {
  }
  int applied = kApplied;
  if (!modeState.compare_exchange_strong(applied, kNotApplied)) return;
  const int fd = terminalFd.load();
  // From the background the change would stop the process; giving a terminal
  // back its own settings is always right.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(fd, TCSANOW, &saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
