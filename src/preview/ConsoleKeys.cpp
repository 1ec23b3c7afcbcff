#include "preview/ConsoleKeys.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "console/TerminalMode.h"
#include "core/CoarseClock.h"
#include "preview/KeyTranslation.h"

namespace {

// Between two looks at the terminal. A look is a system call or two; a chunk
// of a file can take far less time than that.
constexpr int64_t kLookInterval = 5 * 1000 * 1000;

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
  restoreTerminal();
  if (ownsFd_) close(fd_);
  ownsFd_ = false;
  fd_ = -1;
}

std::string ConsoleKeys::poll() {
  if (fd_ < 0) return std::string();
  if (pending_.empty()) {
    const int64_t now = coarseNanoseconds();
    if (now < nextLookNanoseconds_) return std::string();
    nextLookNanoseconds_ = now + kLookInterval;
    if (!inForeground()) return std::string();
    if (!applyKeyMode(fd_)) return std::string();
    char bytes[64];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got > 0) pending_.assign(bytes, static_cast<size_t>(got));
  }
  size_t length = 0;
  std::string key = keyTextFromTerminal(pending_, length);
  pending_.erase(0, length);
  return key;
}
