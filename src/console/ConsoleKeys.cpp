#include "console/ConsoleKeys.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "console/TerminalMode.h"
#include "core/CoarseClock.h"

namespace {

// Between two looks at the terminal. A look is a system call or two; a chunk
// of a file can take far less time than that.
constexpr int64_t kLookInterval = 5 * 1000 * 1000;

bool isEscapeEnd(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string keyTextFromTerminal(const std::string& bytes, size_t& length) {
  length = 0;
  if (bytes.empty()) return std::string();
  const unsigned char c = static_cast<unsigned char>(bytes[0]);
  length = 1;
  if (c == 0x1B) {
    // A key such as an arrow arrives as ESC [ ... or ESC O ... ending in a
    // letter: one press, however many bytes.
    if (bytes.size() > 1 && (bytes[1] == '[' || bytes[1] == 'O')) {
      length = 2;
      while (length < bytes.size() && !isEscapeEnd(static_cast<unsigned char>(bytes[length]))) ++length;
      if (length < bytes.size()) ++length;
    }
    return "^[";
  }
  if (c < 0x20 || c == 0x7F) return std::string{'^', static_cast<char>(c ^ 0x40)};
  // The continuation bytes of a UTF-8 character belong to the same press.
  size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  while (more > 0 && length < bytes.size() && isContinuationByte(static_cast<unsigned char>(bytes[length]))) {
    ++length;
    --more;
  }
  return bytes.substr(0, length);
}

void ConsoleKeys::start() {
  if (fd_ >= 0) return;
  allowKeyMode();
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
