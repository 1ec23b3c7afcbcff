// Words for messages: times as people write them.

#include "core/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Six significant digits are kept, so 123456.7 becomes 123457 and 9.9999996 becomes 10, yet whole
// numbers such as 12345678 keep all their digits. Tiny values either stay in plain decimals or,
// like 1e-12, become 0, and negative zero loses its sign.
TEST(ErrorTextTest, ATimeIsWrittenWithSixDigitsAndNeverAnExponent) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0 s"},
      {2, "2 s"},
      {2.5, "2.5 s"},
      {0.04, "0.04 s"},
      {-0.0, "0 s"},
      {90.5, "90.5 s"},
      {3599.96, "3599.96 s"},
      {1.0 / 3, "0.333333 s"},
      {123456.7, "123457 s"},
      {1e7, "10000000 s"},
      {12345678, "12345678 s"},
      {4e12, "4000000000000 s"},
      {0.0001, "0.0001 s"},
      {0.00001234, "0.00001234 s"},
      {1e-12, "0 s"},
      {-2.5, "-2.5 s"},
      {9.9999996, "10 s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secondsText(c.seconds), c.text) << c.seconds;
  }
  EXPECT_EQ(secondsText(INFINITY), "inf s");
}

}  // namespace
