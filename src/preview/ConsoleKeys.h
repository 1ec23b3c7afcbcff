#ifndef AVI2TESSRA_PREVIEW_CONSOLEKEYS_H_
#define AVI2TESSRA_PREVIEW_CONSOLEKEYS_H_

#include <termios.h>

#include <string>

// Key presses from the console keyboard, for when no preview window can be
// opened. Reads standard input when it is a terminal, otherwise the
// controlling terminal when there is one, otherwise gives no key ever.
class ConsoleKeys {
 public:
  ConsoleKeys() = default;
  ~ConsoleKeys() { stop(); }
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  // Puts the terminal into a mode that neither waits for a key nor echoes it,
  // until stop().
  void start();
  // One press, taken without waiting: a character key gives its character, any
  // other key a two-character text that is never "q"; the empty text when no
  // key waits.
  std::string poll();
  // Gives the terminal back its settings as they were before start().
  void stop();

 private:
  int readByte();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool modeChanged_ = false;
  termios saved_{};
};

#endif  // AVI2TESSRA_PREVIEW_CONSOLEKEYS_H_
