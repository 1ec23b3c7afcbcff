#ifndef AVI2TESSRA_CONSOLE_ANSWERCUTTER_H_
#define AVI2TESSRA_CONSOLE_ANSWERCUTTER_H_

#include <cstddef>
#include <string>
#include <string_view>

// The longest answer; reading stops there.
constexpr size_t kMaxAnswer = 4096;

struct AnswerCut {
  std::string answer;
  // How many bytes of the input the answer took, terminator included.
  size_t consumed = 0;
  // The answer ended at a line end (CR, LF or CR LF), which was consumed.
  bool lineEndConsumed = false;
  // False when the bytes ran out before the answer was settled while more
  // may follow: then nothing is consumed, and the cut is to be made again
  // with more bytes.
  bool complete = true;
};

// Cuts one answer from the front of `input` by the dialogue's rules: leading
// blanks and tabs are dropped; an answer that starts with a double quote
// runs to the closing quote (or the line end) and may hold commas, and after
// the closing quote blanks are passed over and a comma or line end is
// consumed; any other answer runs to the first comma or line end, which is
// consumed. At most kMaxAnswer characters are taken. `moreMayFollow` says
// whether bytes after `input` may still come; without them, the end of
// `input` ends the answer.
AnswerCut cutAnswer(std::string_view input, bool moreMayFollow);

#endif  // AVI2TESSRA_CONSOLE_ANSWERCUTTER_H_
