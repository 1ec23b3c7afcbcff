/*
 * Checks how one answer is cut from the front of the input: its text, how many bytes it used up
 * and whether a line end was among them. The second argument of cutAnswer tells whether more bytes
 * may still come; when it is true, an answer that later bytes could change is reported as
 * incomplete.
 */
#include "console/AnswerCutter.h"

#include <gtest/gtest.h>

namespace {

// Blanks before an answer are dropped, those after an unquoted one are kept. After a closing
// quote, blanks and the comma are used up too: 6 + 2 + 1 = 9 bytes for the quoted "a, b", but only
// 3 for "q" with rest right behind it.
TEST(AnswerCutterTest, CutsByTheRules) {
  const struct {
    const char* input;
    const char* answer;
    size_t consumed;
    bool lineEnd;
  } cases[] = {
      {"n\n", "n", 2, true},
      {"   \t n\n", "n", 7, true},
      {"\"n\"\n", "n", 4, true},
      {"n,more text\n", "n", 2, false},
      {"n \n", "n ", 3, true},
      {"a\rb", "a", 2, true},
      {"b\r\nc", "b", 3, true},
      {"\r\n", "", 2, true},
      {"\"a, b\"  , c\n", "a, b", 9, false},
      {"\"a, b\"\r\nnext\n", "a, b", 8, true},
      {"\"open, quote\nnext\n", "open, quote", 13, true},
      {"\"q\"rest\n", "q", 3, false},
      {"x\"y\"\n", "x\"y\"", 5, true},
      {"name.wav  \n", "name.wav  ", 11, true},
      {"my file,x.wav\n", "my file", 8, false},
      {"", "", 0, false},
      {"last", "last", 4, false},
  };
  for (const auto& c : cases) {
    const AnswerCut cut = cutAnswer(c.input, false);
    EXPECT_TRUE(cut.complete) << c.input;
    EXPECT_EQ(cut.answer, c.answer) << c.input;
    EXPECT_EQ(cut.consumed, c.consumed) << c.input;
    EXPECT_EQ(cut.lineEndConsumed, c.lineEnd) << c.input;
  }
}

TEST(AnswerCutterTest, WaitsForMoreWhereTheBytesEndBeforeTheAnswerIsSettled) {
  // Each of these can only be settled by what comes after it.
  for (const char* input : {"", "   ", "name", "\"quoted", "\"quoted\"  ", "line\r"}) {
    // A lone carriage return waits too, since a line feed after it belongs to the same line end.
    EXPECT_FALSE(cutAnswer(input, true).complete) << input;
    EXPECT_TRUE(cutAnswer(input, false).complete) << input;
  }
  // These are settled already.
  for (const char* input : {"name,", "name\n", "\"quoted\",", "\"q\"x", "line\r\n"}) {
    EXPECT_TRUE(cutAnswer(input, true).complete) << input;
  }
}

TEST(AnswerCutterTest, StopsAtTheLongestAnswer) {
  const std::string longer(5000, 'a');
  AnswerCut cut = cutAnswer(longer + "\n", false);
  EXPECT_EQ(cut.answer, std::string(kMaxAnswer, 'a'));
  EXPECT_EQ(cut.consumed, kMaxAnswer);  // the rest is the next answer
  // Exactly as long as allowed, then its terminator: taken whole.
  cut = cutAnswer("\"" + std::string(kMaxAnswer, 'b') + "\",next", false);
  EXPECT_EQ(cut.answer, std::string(kMaxAnswer, 'b'));
  // The two quotes and the comma are used up but do not count towards the limit.
  EXPECT_EQ(cut.consumed, kMaxAnswer + 3);
}

}  // namespace
