// How the bytes a terminal sends become key presses.

#include "console/ConsoleKeys.h"

#include <gtest/gtest.h>

namespace {

// The text names the first key and `length` says how many bytes it took, so the caller can keep
// the rest: "\x1b[1;5Dq" takes 6 bytes and leaves the q.
TEST(ConsoleKeysTest, TerminalBytesGiveOnePressAtATime) {
  const struct {
    std::string bytes;
    const char* key;
    size_t length;
  } cases[] = {
      {"q", "q", 1},
      {"qx", "q", 1},
      {"Q", "Q", 1},
      {"\x03", "^C", 1},
      {"\x7f", "^?", 1},
      {"\x1b", "^[", 1},
      {"\x1b[A", "^[", 3},
      {"\x1b[1;5Dq", "^[", 6},
      {"\x1bOP", "^[", 3},
      {"\x1bx", "^[", 1},
      {"\xC3\xA9q", "\xC3\xA9", 2},
      {"\xC3", "\xC3", 1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    // Matches no expected length, so a call that leaves it unset fails.
    size_t length = 99;
    EXPECT_EQ(keyTextFromTerminal(c.bytes, length), c.key) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
  }
}

}  // namespace
