#include "preview/ConsoleKeys.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "preview/KeyTranslation.h"

namespace {

// Between two looks at the terminal. A look is a system call or two; a chunk
// of a file can take far less time than that.
constexpr int64_t kLookInterval = 5 * 1000 * 1000;

// The terminal's saved mode, shared with signal handlers: written only while
// `applied` is false, read by a handler only while it is true.
std::atomic<int> terminalFd{-1};
std::atomic<bool> applied{false};
termios saved{};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

int64_t nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Sets the terminal's mode even from the background, where the change would
// otherwise stop the process: giving a terminal back its own settings is
// always right.
void restoreSaved(int fd) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(fd, TCSANOW, &saved);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void ConsoleKeys::start() {
  if (fd_ >= 0) return;
  if (isatty(STDIN_FILENO)) {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ownsFd_ = fd_ >= 0;
  }
}

bool ConsoleKeys::inForeground() const { return tcgetpgrp(fd_) == getpgrp(); }

void ConsoleKeys::stop() {
  if (applied.exchange(false)) restoreSaved(fd_);
  terminalFd.store(-1);
  if (ownsFd_) close(fd_);
  ownsFd_ = false;
  fd_ = -1;
}

void ConsoleKeys::restoreFromSignal() {
  const int fd = terminalFd.load();
  if (fd >= 0 && applied.exchange(false)) restoreSaved(fd);
}

std::string ConsoleKeys::poll() {
  if (fd_ < 0) return std::string();
  if (pending_.empty()) {
    const int64_t now = nowNanoseconds();
    if (now < nextLookNanoseconds_) return std::string();
    nextLookNanoseconds_ = now + kLookInterval;
    if (!inForeground()) return std::string();
    if (!applied.load()) {
      // Taken afresh each time: after a suspension the shell may have set
      // other modes, and those are the ones to give back.
      if (tcgetattr(fd_, &saved) != 0) return std::string();
      termios raw = saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      // Signals (Ctrl-C, Ctrl-Z) keep working; reads return at once, with
      // or without a key.
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      terminalFd.store(fd_);
      if (tcsetattr(fd_, TCSANOW, &raw) != 0) return std::string();
      applied.store(true);
    }
    char bytes[64];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got > 0) pending_.assign(bytes, static_cast<size_t>(got));
  }
  size_t length = 0;
  std::string key = keyTextFromTerminal(pending_, length);
  pending_.erase(0, length);
  return key;
}
