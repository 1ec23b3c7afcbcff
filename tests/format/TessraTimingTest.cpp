// The timing rules of an output file, as tables.

#include "format/TessraTiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

TEST(TessraTimingTest, EachFrameShowsThePictureNearestItsTime) {
  // Source frames at num/den a second, stamped as a muxer stamps them (the
  // frame's time rounded to ticks of 1/timeBase s), shown at fps.
  const struct {
    int num, den;  // source rate
    int timeBase;  // ticks per second of the stamps
    int fps;       // output rate
  } cases[] = {{25, 1, 1000, 25},        {25, 1, 90000, 25},      {50, 1, 1000, 25},        {50, 1, 90000, 25},
               {30, 1, 90000, 30},       {60, 1, 1000, 30},       {60, 1, 15360, 30},       {24, 1, 16000, 24},
               {30000, 1001, 90000, 25}, {30000, 1001, 1000, 25}, {24000, 1001, 24000, 25}, {30, 1, 1000, 25},
               {60, 1, 90000, 25},       {25, 1, 1000, 30},       {60000, 1001, 60000, 24}, {25, 1, 1000, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " in 1/" + std::to_string(c.timeBase) + " at " +
                 std::to_string(c.fps));
    auto pictureNs = [&](int64_t n) {
      const __int128 ticks =
          (static_cast<__int128>(n) * c.timeBase * c.den * 2 + c.num) / (2 * static_cast<__int128>(c.num));
      return pictureTimeNs(static_cast<int64_t>(ticks), 1, c.timeBase);
    };
    // True times in units of 1 / (fps num) s, where frame and picture times
    // are whole.
    auto sourceTime = [&](int64_t n) { return static_cast<__int128>(n) * c.fps * c.den; };
    auto frameTime = [&](int64_t k) { return static_cast<__int128>(k) * c.num; };
    // Stamps are exact where a source frame is a whole number of ticks; else
    // one may be off by up to half a tick.
    const bool exact = static_cast<int64_t>(c.timeBase) * c.den % c.num == 0;
    const __int128 slack = exact ? 0 : (static_cast<__int128>(c.fps) * c.num + c.timeBase - 1) / c.timeBase;
    int64_t n = 0;  // the source frame shown
    for (int64_t k = 0; k < 3000; ++k) {
      const int64_t frameNs = frameTimeNs(k, c.fps, 0);
      while (showsLaterPicture(pictureNs(n), pictureNs(n + 1), frameNs)) ++n;
      auto distance = [&](int64_t m) {
        const __int128 d = sourceTime(m) - frameTime(k);
        return d < 0 ? -d : d;
      };
      // The nearest picture; of two as near, the earlier.
      ASSERT_LE(distance(n), distance(n + 1) + slack) << "frame " << k << " shows " << n;
      if (n > 0) {
        ASSERT_GT(distance(n - 1) + slack, distance(n)) << "frame " << k << " shows " << n;
      }
      // So never more than half a source frame from its time.
      ASSERT_LE(2 * distance(n), sourceTime(1) + 2 * slack) << "frame " << k << " shows " << n;
      // At the source's own rate, or a whole multiple of it, every frame is
      // the source frame of its time.
      if (c.den == 1 && c.num % c.fps == 0) {
        ASSERT_EQ(n, k * (c.num / c.fps));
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