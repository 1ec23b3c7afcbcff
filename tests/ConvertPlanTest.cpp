// The timing and geometry of tessra convert, as tables.

#include "tessra/ConvertPlan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ConvertPlanTest, FrameRateIsTheAskedOneOrTheSourcesUpTo25) {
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

TEST(ConvertPlanTest, SoundIsAWholeEvenNumberOfSamplesPerFrameOrRefused) {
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

TEST(ConvertPlanTest, HeightFollowsTheShownShapeAndStaysEvenAndInRange) {
  const struct {
    Fit fit;
    int asked, width, height;
    double pixelAspect;
    int rows;
  } cases[] = {
      {Fit::kAspect, 0, 1920, 1080, 1, 180},
      {Fit::kAspect, 0, 640, 360, 1, 180},
      {Fit::kAspect, 0, 720, 576, 64.0 / 45, 180},
      {Fit::kAspect, 0, 640, 480, 1, 216},
      {Fit::kAspect, 0, 1080, 1920, 1, 216},
      {Fit::kAspect, 0, 100000, 1, 1, 2},
      {Fit::kAspect, 0, 320, 240, 1.0 / 32767, 216},
      {Fit::kAspect, 0, 0, 0, 1, 216},
      {Fit::kAspect, 101, 1920, 1080, 1, 100},
      {Fit::kCrop, 0, 1920, 1080, 1, 216},
      {Fit::kPad, 0, 1920, 1080, 1, 216},
      {Fit::kPad, 500, 1920, 1080, 1, 216},
  };
  for (const auto& c : cases) {
    PictureOptions options;
    options.fit = c.fit;
    options.height = c.asked;
    EXPECT_EQ(pictureHeightFor(options, c.width, c.height, c.pixelAspect), c.rows)
        << c.width << "x" << c.height << " " << c.pixelAspect;
  }
}

TEST(ConvertPlanTest, CropAndPadScaleToCoverOrFitAndNeverToAHugeSize) {
  const struct {
    Fit fit;
    double aspect;
    int height, width, tall;
  } cases[] = {
      {Fit::kAspect, 16.0 / 9, 180, 320, 180},    {Fit::kCrop, 16.0 / 9, 216, 384, 216},
      {Fit::kAspect, 4.0 / 3, 216, 288, 216},     {Fit::kAspect, 9.0 / 16, 216, 122, 216},
      {Fit::kAspect, 1.52, 210, 320, 210},        {Fit::kCrop, 4.0 / 3, 100, 320, 240},
      {Fit::kPad, 16.0 / 9, 216, 320, 180},       {Fit::kPad, 9.0 / 16, 216, 122, 216},
      {Fit::kCrop, 1.0 / 32767, 216, 320, 20480}, {Fit::kPad, 32767, 216, 320, 5},
      {Fit::kCrop, 32767, 216, 13824, 216},
  };
  for (const auto& c : cases) {
    const ScaledSize size = scaledSizeFor(c.fit, c.aspect, c.height);
    EXPECT_EQ(size.width, c.width) << c.aspect;
    EXPECT_EQ(size.height, c.tall) << c.aspect;
  }
}

TEST(ConvertPlanTest, FrameTimesEqualPictureTimesExactly) {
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

TEST(ConvertPlanTest, SoundOffsetIsRoundedAndBounded) {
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
