// The timing rules of an output file, as tables.

#include "format/TessraTiming.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TessraTimingTest, FrameRateIsTheAskedOneOrTheSourcesUpTo25) {
  const struct {
    int asked;
    double source;
    int fps;
  } cases[] = {{0, 25, 25},    {0, 24000.0 / 1001, 24},
               {0, 12.5, 13},  {0, 0.4, 1},
               {0, 29.97, 25}, {0, 60, 25},
               {0, 0, 25},     {12, 60, 12},
               {50, 25, 50}};
  for (const auto& c : cases) EXPECT_EQ(chooseFramesPerSecond(c.asked, c.source), c.fps) << c.asked << " " << c.source;
}

TEST(TessraTimingTest, SoundIsAWholeEvenNumberOfSamplesPerFrameOrRefused) {
  const struct {
    int rate, fps;
    bool exact;
    int planned, perFrame;
    bool changed, refused;
  } cases[] = {
      {11025, 25, true, 11000, 440, true, false},  {11000, 25, true, 11000, 440, false, false},
      {22050, 30, true, 22020, 734, true, false},  {110, 250, true, 500, 2, true, false},
      {32767, 250, true, 32500, 130, true, false}, {11025, 25, false, 11025, 440, false, false},
      {110, 250, false, 110, 0, false, true},      {32767, 1, false, 32767, 32766, false, false},
  };
  for (const auto& c : cases) {
    const SoundPlan plan = planSound(c.rate, c.fps, c.exact);
    EXPECT_EQ(plan.rate, c.planned) << c.rate << "/" << c.fps;
    EXPECT_EQ(plan.samplesPerFrame, c.perFrame) << c.rate << "/" << c.fps;
    EXPECT_EQ(plan.rateChanged, c.changed) << c.rate << "/" << c.fps;
    EXPECT_EQ(!plan.refusal.empty(), c.refused) << c.rate << "/" << c.fps << " " << plan.refusal;
    // The exact rate never drifts: a whole number of samples every frame.
    if (c.exact && !c.refused) {
      EXPECT_EQ(plan.rate % c.fps, 0);
    }
  }
}

TEST(TessraTimingTest, FrameTimesEqualPictureTimesExactly) {
  // The picture of source frame k at r frames a second, stamped in common
  // time bases, falls exactly on output frame k (or 2k at half the rate):
  // it is never taken for the frame before.
  const struct {
    int num, den;  // source rate
    int timeBase;  // ticks per second of the stamps
    int fps;       // output rate
    int step;      // source frames per output frame
  } cases[] = {{25, 1, 1000, 25, 1},  {25, 1, 90000, 25, 1}, {50, 1, 1000, 25, 2},
               {50, 1, 90000, 25, 2}, {30, 1, 90000, 30, 1}, {60, 1, 1000, 30, 2},
               {30, 1, 1000, 30, 1},  {24, 1, 1000, 24, 1},  {24, 1, 16000, 24, 1}};
  for (const auto& c : cases) {
    for (int64_t k = 0; k < 2000; ++k) {
      const int64_t sourceFrame = k * c.step;
      // The stamp as a muxer writes it: the frame's time rounded to ticks.
      const int64_t ticks = (sourceFrame * c.timeBase * c.den + c.num / 2) / c.num;
      const int64_t pictureNs = pictureTimeNs(ticks, 1, c.timeBase);
      ASSERT_LE(pictureNs, frameTimeNs(k, c.fps, 0)) << c.timeBase << " " << k;
      // ...and not taken before it: the frame before is earlier than it.
      if (k > 0) {
        ASSERT_GT(pictureNs, frameTimeNs(k - 1, c.fps, 0)) << c.timeBase << " " << k;
      }
    }
  }
}

TEST(TessraTimingTest, SoundOffsetIsRoundedAndBounded) {
  const struct {
    int64_t soundStartNs, startNs;
    int rate;
    int64_t samples;
  } cases[] = {
      {0, 0, 11000, 0},
      {1000000000, 0, 11000, 11000},
      {0, 500000000, 11000, -5500},
      {45454, 0, 11000, 0},
      {45455, 0, 11000, 1},
      {INT64_MAX, 0, 11000, 86400LL * 11000},
      {INT64_MIN, 0, 11000, -86400LL * 11000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(soundOffsetSamples(c.soundStartNs, c.startNs, c.rate), c.samples) << c.soundStartNs;
  }
}

}  // namespace