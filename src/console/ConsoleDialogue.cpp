#include "console/ConsoleDialogue.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kMarker[] = "? ";

}  // namespace

ConsoleDialogue::ConsoleDialogue(int inFd, int outFd)
    : inFd_(inFd), outFd_(outFd), interactive_(isatty(inFd) == 1), outputIsTerminal_(isatty(outFd) == 1) {}

void ConsoleDialogue::write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(outFd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // A console that cannot be written to has nobody to tell.
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void ConsoleDialogue::printText(const std::string& text, bool lineEnd) {
  write(text.data(), text.size());
  if (lineEnd) write(kLineEnd, 2);
}

void ConsoleDialogue::printNumber(int32_t value) {
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, value < 0 ? "%d" : " %d", value);
  write(digits, static_cast<size_t>(length));
  write(kLineEnd, 2);
}

bool ConsoleDialogue::readMore() {
  if (inputEnded_) return false;
  // What has been cut is dropped before more comes in.
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(inFd_, chunk, sizeof chunk);
    if (got > 0) {
      buffer_.append(chunk, static_cast<size_t>(got));
      // A terminal hands over at most one line per read. One that does not
      // end in a line feed was ended by Ctrl-D, and reading on would wait
      // for the next line.
      if (interactive_ && chunk[got - 1] != '\n' && static_cast<size_t>(got) < sizeof chunk) lineEnded_ = true;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    inputEnded_ = true;
    return false;
  }
}

bool ConsoleDialogue::inputExhausted() {
  if (interactive_) return inputEnded_ && pos_ == buffer_.size();
  return pos_ == buffer_.size() && !readMore();
}

std::string ConsoleDialogue::readLineAnswer() {
  // One whole line: up to its line end, or all a read ended without one.
  // Answers typed ahead at a shell prompt wait with carriage returns for
  // their line ends (the shell reads keys in raw mode), all in one read: a
  // carriage return, alone or before a line feed, ends a line too.
  lineEnded_ = false;
  inputEnded_ = false;
  size_t lineEnd;
  while ((lineEnd = unread().find_first_of("\r\n")) == std::string_view::npos && !lineEnded_ && readMore()) {
  }
  if (lineEnd != std::string_view::npos && unread()[lineEnd] == '\r' && lineEnd + 1 < unread().size() &&
      unread()[lineEnd + 1] == '\n') {
    ++lineEnd;
  }
  const std::string_view line = unread().substr(0, lineEnd == std::string_view::npos ? lineEnd : lineEnd + 1);
  std::string answer = cutAnswer(line, false).answer;
  pos_ += line.size();
  const bool entered = !line.empty() && line.back() == '\n';
  // The terminal has echoed the Enter key as a line end already; printing
  // another would leave an empty line on the screen.
  if (!(entered && outputIsTerminal_)) write(kLineEnd, 2);
  return answer;
}

std::string ConsoleDialogue::readAnswer() {
  if (interactive_) {
    write(kMarker, 2);
    return readLineAnswer();
  }
  for (;;) {
    // An answer with a longer run of blanks before it than the buffer holds
    // is cut from what is there.
    const bool moreMayFollow = !inputEnded_ && buffer_.size() - pos_ < 2 * kMaxAnswer;
    AnswerCut cut = cutAnswer(unread(), moreMayFollow);
    if (cut.complete) {
      pos_ += cut.consumed;
      return std::move(cut.answer);
    }
    readMore();
  }
}
