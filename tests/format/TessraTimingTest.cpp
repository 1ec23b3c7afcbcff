// The timing rules of an output file, as tables.

#include "format/TessraTiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// An asked rate wins even past the cap: 50 stays 50 over a source of 25. With 0 asked, the
// source's rate is rounded to the nearest whole number (12.5 gives 13), raised to at least 1 and
// cut to 25. A source of 0 gives 25.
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

// The rate over the frame rate is rounded down to an even number: 11025 / 25 = 441 gives 440. An
// exact plan then moves the rate to 440 * 25 = 11000, and takes at least 2 samples, so 110 at 250
// becomes 500. Otherwise the rate stays, and a count of 0 is refused.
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
    EXPECT_EQ(!plan.refusal.ok(), c.refused) << c.rate << "/" << c.fps << " " << plan.refusal.words();
    // The exact rate never drifts: a whole number of samples every frame.
    if (c.exact && !c.refused) {
      EXPECT_EQ(plan.rate % c.fps, 0);
    }
  }
}

// At 11000 Hz half a sample lasts about 45454.5 ns, which is why 45454 gives 0 and 45455 gives 1.
// Sound that starts first gives a negative offset. Extreme times stop at one day of samples either
// way.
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
