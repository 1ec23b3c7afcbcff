#ifndef AVI2TESSRA_CONSOLE_CONSOLEDIALOGUE_H_
#define AVI2TESSRA_CONSOLE_CONSOLEDIALOGUE_H_

#include <cstddef>
#include <cstdint>
#include <string>

// The program's one channel to its user: texts, numbers and line ends go out
// unbuffered in call order, and answers are cut from the input.
//
// Line ends are always CR LF. An answer is cut by these rules: leading blanks
// and tabs are dropped; an answer that starts with a double quote runs to the
// closing quote (or the end of the line) and may hold commas; any other answer
// runs to the first comma or line end (CR, LF or CR LF). At most 4096
// characters are taken.
class ConsoleDialogue {
 public:
  static constexpr size_t kMaxAnswer = 4096;

  // Reads answers from `inFd` and writes to `outFd`; neither is closed here.
  // When `inFd` is a terminal, answers are read a line at a time after the
  // marker "? "; otherwise they are read straight on from the input.
  ConsoleDialogue(int inFd, int outFd);

  ConsoleDialogue(const ConsoleDialogue&) = delete;
  ConsoleDialogue& operator=(const ConsoleDialogue&) = delete;

  void printText(const std::string& text, bool lineEnd);
  // Decimal, a blank before a value of zero or more, then a line end.
  void printNumber(int32_t value);
  std::string readAnswer();

  bool interactive() const { return interactive_; }
  // True when the input holds nothing more to read: a file or pipe at its
  // end, or a terminal whose last answer met the end of its input (Ctrl-D
  // on an empty line, or a hang-up) rather than a line.
  bool inputExhausted();

 private:
  // The next input byte without taking it; -1 at the end of the input.
  int peek();
  void take() { ++pos_; }
  bool fill();
  std::string cutAnswer();
  void discardRestOfLine();
  void write(const char* data, size_t size);

  int inFd_;
  int outFd_;
  bool interactive_;
  bool outputIsTerminal_;
  bool inputEnded_ = false;
  // A terminal's line ended at the end of the buffer, without a line feed.
  bool lineEnded_ = false;
  // True when the last cut consumed a line feed, which a terminal echoes.
  bool lineEndConsumed_ = false;
  size_t pos_ = 0;
  size_t len_ = 0;
  char buffer_[4096];
};

#endif  // AVI2TESSRA_CONSOLE_CONSOLEDIALOGUE_H_
