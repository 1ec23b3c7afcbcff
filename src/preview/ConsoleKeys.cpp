#include "preview/ConsoleKeys.h"

#include <fcntl.h>
#include <unistd.h>

void ConsoleKeys::start() {
  if (fd_ >= 0) return;
  if (isatty(STDIN_FILENO)) {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ownsFd_ = fd_ >= 0;
  }
  if (fd_ < 0 || tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Signals (Ctrl-C) keep working; reads return at once, with or without a key.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  modeChanged_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
}

void ConsoleKeys::stop() {
  if (modeChanged_) tcsetattr(fd_, TCSANOW, &saved_);
  modeChanged_ = false;
  if (ownsFd_) close(fd_);
  ownsFd_ = false;
  fd_ = -1;
}

int ConsoleKeys::readByte() {
  unsigned char byte;
  return read(fd_, &byte, 1) == 1 ? byte : -1;
}

std::string ConsoleKeys::poll() {
  if (!modeChanged_) return std::string();
  int c = readByte();
  if (c < 0) return std::string();
  if (c == 0x1B) {
    // A key such as an arrow arrives as ESC [ ... or ESC O ... ending in a
    // letter: one press, however many bytes.
    int next = readByte();
    if (next == '[' || next == 'O') {
      for (int b = readByte(); b >= 0 && !(b >= 0x40 && b <= 0x7E); b = readByte()) {
      }
    }
    return "^[";
  }
  if (c < 0x20 || c == 0x7F) return std::string{'^', static_cast<char>(c ^ 0x40)};
  std::string character(1, static_cast<char>(c));
  // The continuation bytes of a UTF-8 character belong to the same press.
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  for (; more > 0; --more) {
    int b = readByte();
    if (b < 0) break;
    character += static_cast<char>(b);
  }
  return character;
}
