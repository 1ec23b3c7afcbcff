#include "console/AnswerCutter.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Walks `input`; runsOut() tells when the bytes end before a rule is settled
// while more may follow.
class Cutter {
 public:
  Cutter(std::string_view input, bool moreMayFollow) : input_(input), more_(moreMayFollow) {}

  AnswerCut cut() {
    AnswerCut result;
    while (at() && isBlank(peek())) ++pos_;
    if (runsOut()) return incomplete();
    if (at() && peek() == '"') {
      ++pos_;
      if (takeUntil([](char c) { return c == '"' || isLineEnd(c); }, result.answer)) return done(result);
      if (runsOut()) return incomplete();
      if (at() && peek() == '"') {
        ++pos_;
        while (at() && isBlank(peek())) ++pos_;
        if (runsOut()) return incomplete();
        if (at() && peek() == ',') {
          ++pos_;
          return done(result);
        }
      }
    } else {
      if (takeUntil([](char c) { return c == ',' || isLineEnd(c); }, result.answer)) return done(result);
      if (runsOut()) return incomplete();
      if (at() && peek() == ',') {
        ++pos_;
        return done(result);
      }
    }
    // A line end, or the end of the input.
    if (at() && peek() == '\r') {
      ++pos_;
      // A CR LF pair is one line end.
      if (runsOut()) return incomplete();
      if (at() && peek() == '\n') ++pos_;
      result.lineEndConsumed = true;
    } else if (at() && peek() == '\n') {
      ++pos_;
      result.lineEndConsumed = true;
    }
    return done(result);
  }

 private:
  bool at() const { return pos_ < input_.size(); }
  char peek() const { return input_[pos_]; }
  bool runsOut() const { return !at() && more_; }

  // Takes characters up to the first that `stop` holds for. Returns true
  // when the answer reached its longest with more of it still to come: the
  // rest is left unread.
  template <typename Stop>
  bool takeUntil(Stop stop, std::string& answer) {
    while (at() && !stop(peek())) {
      if (answer.size() == kMaxAnswer) return true;
      answer.push_back(input_[pos_++]);
    }
    return false;
  }

  AnswerCut done(AnswerCut& result) {
    result.consumed = pos_;
    return std::move(result);
  }
  static AnswerCut incomplete() {
    AnswerCut result;
    result.complete = false;
    return result;
  }

  std::string_view input_;
  bool more_;
  size_t pos_ = 0;
};

}  // namespace

AnswerCut cutAnswer(std::string_view input, bool moreMayFollow) { return Cutter(input, moreMayFollow).cut(); }
