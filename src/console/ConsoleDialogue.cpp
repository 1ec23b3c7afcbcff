#include "console/ConsoleDialogue.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kMarker[] = "? ";

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

}  // namespace

ConsoleDialogue::ConsoleDialogue(int inFd, int outFd)
    : inFd_(inFd),
      outFd_(outFd),
      interactive_(isatty(inFd) == 1),
      outputIsTerminal_(isatty(outFd) == 1) {}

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

bool ConsoleDialogue::fill() {
  if (inputEnded_) return false;
  for (;;) {
    ssize_t got = ::read(inFd_, buffer_, sizeof buffer_);
    if (got > 0) {
      pos_ = 0;
      len_ = static_cast<size_t>(got);
      // A terminal hands over at most one line per read. One that does not
      // end in a line feed was ended by Ctrl-D, and reading on would wait for
      // the next line.
      if (interactive_ && buffer_[len_ - 1] != '\n' && len_ < sizeof buffer_) lineEnded_ = true;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // The end of the input, Ctrl-D on an empty line, or a terminal that hung up.
    inputEnded_ = true;
    return false;
  }
}

int ConsoleDialogue::peek() {
  if (pos_ == len_ && (lineEnded_ || !fill())) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool ConsoleDialogue::inputExhausted() { return interactive_ ? inputEnded_ && pos_ == len_ : peek() < 0; }

std::string ConsoleDialogue::cutAnswer() {
  std::string answer;
  lineEndConsumed_ = false;
  while (isBlank(peek())) take();

  auto consumeLineEnd = [this] {
    int c = peek();
    if (c == '\r') {
      take();
      if (peek() == '\n') take();
      lineEndConsumed_ = true;
    } else if (c == '\n') {
      take();
      lineEndConsumed_ = true;
    }
  };

  if (peek() == '"') {
    take();
    for (int c = peek(); c >= 0 && c != '"' && !isLineEnd(c); c = peek()) {
      if (answer.size() == kMaxAnswer) return answer;
      answer.push_back(static_cast<char>(c));
      take();
    }
    if (peek() == '"') {
      take();
      while (isBlank(peek())) take();
      if (peek() == ',') {
        take();
        return answer;
      }
    }
    consumeLineEnd();
    return answer;
  }

  for (int c = peek(); c >= 0 && c != ',' && !isLineEnd(c); c = peek()) {
    if (answer.size() == kMaxAnswer) return answer;
    answer.push_back(static_cast<char>(c));
    take();
  }
  if (peek() == ',') {
    take();
    return answer;
  }
  consumeLineEnd();
  return answer;
}

void ConsoleDialogue::discardRestOfLine() {
  for (int c = peek(); c >= 0; c = peek()) {
    take();
    if (c == '\n') {
      lineEndConsumed_ = true;
      return;
    }
  }
}

std::string ConsoleDialogue::readAnswer() {
  if (!interactive_) return cutAnswer();

  write(kMarker, 2);
  // Each interactive answer is a line of its own; lines typed or pasted
  // ahead stay in the buffer for the questions that follow.
  lineEnded_ = false;
  inputEnded_ = false;
  std::string answer = cutAnswer();
  if (!lineEndConsumed_) discardRestOfLine();
  // The terminal has echoed the Enter key as a line end already; printing
  // another would leave an empty line on the screen.
  if (!(lineEndConsumed_ && outputIsTerminal_)) write(kLineEnd, 2);
  return answer;
}
