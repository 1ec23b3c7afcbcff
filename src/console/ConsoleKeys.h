#ifndef AVI2TESSRA_CONSOLE_CONSOLEKEYS_H_
#define AVI2TESSRA_CONSOLE_CONSOLEKEYS_H_

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The first press in bytes read from a terminal, and in `length` how many of
// the bytes it took. A control character gives "^" and its letter, an escape
// sequence (an arrow or the like) "^[". The empty text when `bytes` is empty.
std::string keyTextFromTerminal(const std::string& bytes, size_t& length);

// Key presses from the console keyboard: standard input when it is a
// terminal, otherwise the controlling terminal when there is one, otherwise
// none ever.
//
// The terminal is used only while this process is in its foreground: a run
// in the background never changes the terminal's mode nor reads from it, and
// gets no keys. In the foreground it is switched to a mode that neither waits
// for a key nor echoes it, and switched back by stop(), and when the process
// is suspended (Ctrl-Z) or ended by a
// signal (restoreTerminal()), and again on the next poll once it is back in
// the foreground.
//
// Conversion thread only.
class ConsoleKeys {
 public:
  ConsoleKeys() = default;
  ~ConsoleKeys() { stop(); }
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  // Finds the terminal; changes nothing yet.
  void start();
  // One press, taken without waiting: a character key gives its character, any
  // other key a two-character text that is never "q"; the empty text when no
  // key waits. Looks at the terminal at most every few milliseconds, so that
  // calling it for every chunk of a file costs nothing.
  std::string poll();
  // Gives the terminal back its settings as they were before start().
  void stop();

 private:
  bool inForeground() const;

  int fd_ = -1;
  // Bytes read but not yet taken as presses.
  std::string pending_;
  bool ownsFd_ = false;
  int64_t nextLookNanoseconds_ = 0;
};

#endif  // AVI2TESSRA_CONSOLE_CONSOLEKEYS_H_
