/*
 * Checks the text of the running progress line and of the closing summary. Times are cut to whole
 * seconds, and a figure that cannot be worked out is left out or shown as --:--.
 */
#include "console/ProgressLine.h"

#include <gtest/gtest.h>

namespace {

// 120 frames at 25 per second last 4.8 s, shown as 00:04; 120 / 2.0 gives 60 frames/s, so the 380
// still to do take 6.3 s. A total of 0 or less drops the percentage and the time left.
TEST(ProgressLineTest, ProgressTexts) {
  const struct {
    int32_t frames, total;
    int16_t fps;
    double seconds;
    const char* text;
  } cases[] = {
      {120, 500, 25, 2.0, "120 / 500 frames (24%)  00:04  60 frames/s  00:06 left"},
      {0, 500, 25, 0.0, "0 / 500 frames (0%)  00:00  0 frames/s"},
      {1500, 0, 25, 3.0, "1500 frames  01:00  500 frames/s"},
      {3, -7, 12, 1.0, "3 frames  00:00  3 frames/s"},
      {90000, 0, 25, 1.0, "90000 frames  60:00  90000 frames/s"},
      {10, 10, 0, 1.0, "10 / 10 frames (100%)  --:--  10 frames/s"},
      {10, 20, -32768, 1.0, "10 / 20 frames (50%)  --:--  10 frames/s  00:01 left"},
      {100, 90100, 25, 1.0, "100 / 90100 frames (0%)  00:04  100 frames/s  15:00 left"},
      {2147483647, 2147483647, 1, 1.0, "2147483647 / 2147483647 frames (100%)  35791394:07  2147483647 frames/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressText(c.frames, c.total, c.fps, c.seconds), c.text);
}

TEST(ProgressLineTest, SummaryTexts) {
  EXPECT_EQ(summaryText(250, 25, 12110014, "out.tes"), "250 frames (00:10), 12110014 bytes written to out.tes");
  EXPECT_EQ(summaryText(1, 25, 1414, "a b.tes"), "1 frame (00:00), 1414 bytes written to a b.tes");
  EXPECT_EQ(summaryText(0, 0, 14, "x"), "0 frames (--:--), 14 bytes written to x");
}

}  // namespace
