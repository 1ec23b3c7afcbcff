#include "console/TerminalMode.h"

#include <signal.h>
#include <termios.h>

#include <atomic>

namespace {

// Written only while `applied` is false, read by a handler only while it is
// true.
std::atomic<int> terminalFd{-1};
std::atomic<bool> applied{false};
termios saved{};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

}  // namespace

bool applyKeyMode(int fd) {
  if (applied.load()) return true;
  // Taken afresh each time: after a suspension the shell may have set other
  // settings, and those are the ones to give back.
  if (tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  terminalFd.store(fd);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  applied.store(true);
  return true;
}

bool keyModeApplied() { return applied.load(); }

void restoreTerminal() {
  const int fd = terminalFd.load();
  if (fd < 0 || !applied.exchange(false)) return;
  // From the background the change would stop the process; giving a terminal
  // back its own settings is always right.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(fd, TCSANOW, &saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
