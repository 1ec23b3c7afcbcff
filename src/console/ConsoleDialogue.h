#ifndef AVI2TESSRA_CONSOLE_CONSOLEDIALOGUE_H_
#define AVI2TESSRA_CONSOLE_CONSOLEDIALOGUE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/AnswerCutter.h"

// The program's one channel to its user: texts, numbers and line ends go out
// unbuffered in call order, and answers are cut from the input (cutAnswer()).
// Line ends are always CR LF.
class ConsoleDialogue {
 public:
  static constexpr size_t kMaxAnswer = ::kMaxAnswer;

  // Reads answers from `inFd` and writes to `outFd`; neither is closed here.
  // When `inFd` is a terminal, each answer is a line of its own, read after
  // the marker "? ", and what the line holds after the answer is dropped;
  // lines typed or pasted ahead wait for the questions that follow.
  // Otherwise answers are read straight on from the input.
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
  // Appends what the next read gives to the unread input; false at the end
  // of the input.
  bool readMore();
  std::string readLineAnswer();
  void write(const char* data, size_t size);
  std::string_view unread() const { return std::string_view(buffer_).substr(pos_); }

  int inFd_;
  int outFd_;
  bool interactive_;
  bool outputIsTerminal_;
  // A read gave nothing: the end of the input, Ctrl-D on an empty line, or a
  // terminal that hung up.
  bool inputEnded_ = false;
  // A terminal's read ended a line without a line feed (Ctrl-D after text).
  bool lineEnded_ = false;
  std::string buffer_;
  size_t pos_ = 0;
};

#endif  // AVI2TESSRA_CONSOLE_CONSOLEDIALOGUE_H_
