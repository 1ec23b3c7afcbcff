// What a file asks of its medium, and how a budget of it is met: a table of
// budgets against inputs of several shapes and rates.

#include "format/RateBudget.h"

#include <gtest/gtest.h>

#include "format/TessraTiming.h"

namespace {

TEST(RateBudgetTest, BytesPerSecondAreTheRecordAtTheFrameRateTheSoundImplies) {
  const struct {
    int rate, fps, channels, rows;
    double bytes;
  } cases[] = {
      // 200 rows and 440 samples: 48440 bytes a frame, 25.032 frames a second.
      {11025, 25, 1, 200, 48440 * 3579545.0 / (325 * 440)},
      {22050, 25, 2, 216, (216 * 240 + 2 * 882) * 3579545.0 / (162 * 882)},
      {5500, 1, 1, 2, (2 * 240 + 5500) * 3579545.0 / (650 * 5500)},
  };
  for (const auto& c : cases) {
    const TessraHeader header =
        headerFor(static_cast<int16_t>(planSound(c.rate, c.fps, true).rate), static_cast<int16_t>(c.fps),
                  static_cast<int16_t>(c.channels), static_cast<int16_t>(c.rows));
    EXPECT_DOUBLE_EQ(bytesPerSecond(header), c.bytes) << c.rate << " " << c.fps;
  }
  EXPECT_EQ(bytesPerSecond(TessraHeader{}), 0);
}

TEST(RateBudgetTest, ABudgetGivesUpRowsThenHalfTheSoundThenFrameRateThenSound) {
  const BudgetWanted pal{25, 180, 11025, 1, true};  // 16:9 at 25 frames a second
  const BudgetWanted tall{25, 216, 11025, 1, true};
  BudgetWanted slow = pal;  // a 10 frames a second source
  slow.fps = 10;
  BudgetWanted stereo = pal;
  stereo.channels = 2;
  stereo.rate = 22050;
  BudgetWanted pal22 = pal;  // at tessra convert's own rate
  pal22.rate = 22050;
  BudgetWanted tall22 = tall;
  tall22.rate = 22050;
  const struct {
    const char* name;
    BudgetWanted wanted;
    double budget;  // bytes a second
    int fps, rows, soundRate;
  } cases[] = {
      {"fits as it is", pal, 2 * 1024 * 1024, 25, 180, 11000},
      {"hard disk: fewer rows", pal, 1024 * 1024, 25, 172, 11000},
      {"quad-speed CD: the rows down to 100", tall, 600 * 1024, 25, 100, 11000},
      // (and then rows back into the room a lower frame rate leaves)
      {"double-speed CD: then the frame rate to 12", pal, 300 * 1024, 12, 102, 11016},
      {"single-speed CD: sound to 5500 Hz, frame rate further, rows back", pal, 150 * 1024, 6, 102, 5496},
      {"a slow source keeps its rate while rows go", slow, 300 * 1024, 10, 122, 11020},
      {"stereo at 22 kHz: its rate only as far as needed", stereo, 300 * 1024, 12, 100, 9384},
      {"nearly the least there is", pal, 600, 1, 2, 118},
      {"22 kHz fits as it is", pal22, 2 * 1024 * 1024, 25, 180, 22050},
      {"22 kHz on a hard disk: fewer rows, the sound kept", pal22, 1024 * 1024, 25, 170, 22050},
      {"22 kHz on a quad-speed CD: rows to 100, then the sound as far as needed", tall22, 600 * 1024, 25, 100, 14200},
      {"22 kHz on a double-speed CD: the sound before the frame rate", pal22, 300 * 1024, 12, 102, 11016},
      {"22 kHz on a single-speed CD", pal22, 150 * 1024, 6, 102, 5496},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BudgetPlan plan = planWithin({c.budget, 0, 0}, c.wanted);
    EXPECT_TRUE(plan.fits);
    EXPECT_EQ(plan.fps, c.fps);
    EXPECT_EQ(plan.rows, c.rows);
    EXPECT_EQ(planSound(plan.rate, plan.fps, true).rate, c.soundRate);
    EXPECT_LE(plan.bytesPerSecond, c.budget);
  }
}

TEST(RateBudgetTest, WhatIsGivenStaysAndABudgetBelowTheLeastIsSaidWithIt) {
  BudgetWanted fixed{25, 200, 11025, 1, true};
  fixed.fpsGiven = true;
  fixed.rowsGiven = true;
  // Only the sound may go, and it cannot go far enough.
  const BudgetPlan refused = planWithin({150 * 1024, 0, 0}, fixed);
  EXPECT_FALSE(refused.fits);
  EXPECT_EQ(refused.fps, 25);
  EXPECT_EQ(refused.rows, 200);
  EXPECT_EQ(planSound(refused.rate, 25, true).rate, 150);  // the least a frame rate of 25 times
  EXPECT_GT(refused.bytesPerSecond, 150 * 1024);
  // With the rows free, they give way around the frame rate given.
  fixed.rowsGiven = false;
  const BudgetPlan around = planWithin({600 * 1024, 0, 0}, fixed);
  EXPECT_TRUE(around.fits);
  EXPECT_EQ(around.fps, 25);
  EXPECT_EQ(around.rows, 100);
  // Nothing at all fits less than 2 rows a second with the least sound.
  const BudgetPlan least = planWithin({500, 0, 0}, BudgetWanted{});
  EXPECT_FALSE(least.fits);
  EXPECT_EQ(least.rows, 2);
  EXPECT_EQ(least.fps, 1);
  EXPECT_NEAR(least.bytesPerSecond, 590, 1);
}

TEST(RateBudgetTest, ASizeBudgetCountsTheFramesOfTheDuration) {
  const BudgetWanted pal{25, 180, 11025, 1, true};
  // A minute on a floppy of 880K.
  const BudgetPlan floppy = planWithin({0, 880 * 1024, 60}, pal);
  ASSERT_TRUE(floppy.fits);
  const double record = floppy.rows * 240.0 + planSound(floppy.rate, floppy.fps, true).samplesPerFrame;
  EXPECT_LE(14 + (60.0 * floppy.fps + 1) * record, 880 * 1024);
  EXPECT_EQ(floppy.bytes, 14 + (60.0 * floppy.fps + 1) * record);
  // Twice as long leaves less of everything.
  const BudgetPlan longer = planWithin({0, 880 * 1024, 120}, pal);
  ASSERT_TRUE(longer.fits);
  EXPECT_LT(longer.bytesPerSecond, floppy.bytesPerSecond);
  // A CD of 650M holds 9 minutes as they are, not an hour.
  const BudgetPlan nineMinutes = planWithin({0, 650.0 * 1024 * 1024, 540}, pal);
  EXPECT_EQ(nineMinutes.rows, 180);
  EXPECT_EQ(nineMinutes.fps, 25);
  const BudgetPlan hour = planWithin({0, 650.0 * 1024 * 1024, 3600}, pal);
  EXPECT_TRUE(hour.fits);
  EXPECT_LT(hour.fps, 25);
}

TEST(RateBudgetTest, ASizeHoldsTheWholeRecordsThatFitAfterTheHeader) {
  const struct {
    int rate, fps, channels, rows;
    double bytes;
    int64_t records;
  } cases[] = {
      // 200 rows and 440 samples: 48440 bytes a record after 14 of header.
      {11025, 25, 1, 200, 14 + 48440 * 3, 3},
      {11025, 25, 1, 200, 14 + 48440 * 3 - 1, 2},
      {11025, 25, 1, 200, 14 + 48440 * 3 + 48439, 3},
      {11025, 25, 1, 200, 14 + 48440 - 1, 0},
      {11025, 25, 1, 200, 10, 0},
      // Two sound blocks of 882 a record.
      {22050, 25, 2, 216, 14 + (216 * 240 + 2 * 882) * 1000.0, 1000},
      {11025, 25, 1, 200, 880 * 1024, (880 * 1024 - 14) / 48440},
  };
  for (const auto& c : cases) {
    const TessraHeader header =
        headerFor(static_cast<int16_t>(planSound(c.rate, c.fps, true).rate), static_cast<int16_t>(c.fps),
                  static_cast<int16_t>(c.channels), static_cast<int16_t>(c.rows));
    EXPECT_EQ(recordsWithin(header, c.bytes), c.records) << c.rows << " rows in " << c.bytes << " bytes";
  }
  EXPECT_EQ(recordsWithin(TessraHeader{}, 1e9), 0);
}

TEST(RateBudgetTest, AFileWithoutSoundSpendsTheBudgetOnItsPicture) {
  const BudgetWanted pal{25, 180, 11025, 1, true};
  BudgetWanted silent = pal;
  silent.sound = false;
  const struct {
    const char* name;
    Budget budget;
  } cases[] = {
      {"a slow disk", {1024 * 1024, 0, 0}},
      {"quad-speed CD", {600 * 1024, 0, 0}},
      {"single-speed CD", {150 * 1024, 0, 0}},
      {"a floppy for three minutes", {0, 880 * 1024, 180}},
      {"20M for three minutes", {0, 20 * 1048576.0, 180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BudgetPlan withSound = planWithin(c.budget, pal);
    const BudgetPlan without = planWithin(c.budget, silent);
    ASSERT_TRUE(withSound.fits);
    ASSERT_TRUE(without.fits);
    // The silence at the least rate that times the frames (150 Hz at most,
    // at 1 frame a second), and the picture never smaller for it.
    EXPECT_LE(planSound(without.rate, without.fps, true).rate, 150);
    EXPECT_LT(without.rate, withSound.rate);
    EXPECT_GE(without.fps, withSound.fps);
    if (without.fps == withSound.fps) {
      EXPECT_GT(without.rows, withSound.rows);
    }
  }
  // Where everything fits, the silence is as asked: the same file as before.
  const BudgetPlan roomy = planWithin({2 * 1024 * 1024, 0, 0}, silent);
  EXPECT_EQ(roomy.rows, 180);
  EXPECT_EQ(roomy.fps, 25);
  EXPECT_EQ(roomy.rate, 11025);
  // A rate given stays, sound or not.
  silent.rateGiven = true;
  EXPECT_EQ(planWithin({600 * 1024, 0, 0}, silent).rate, 11025);
}

TEST(RateBudgetTest, APictureToWatchIsKeptWhereverTheBudgetAllowsOne) {
  const struct {
    int rows, fps;
    bool watchable;
  } plans[] = {{50, 5, true}, {180, 25, true}, {48, 25, false}, {216, 4, false}, {2, 1, false}};
  for (const auto& p : plans) {
    BudgetPlan plan;
    plan.rows = p.rows;
    plan.fps = p.fps;
    EXPECT_EQ(watchable(plan), p.watchable) << p.rows << " rows at " << p.fps;
  }
  const BudgetWanted pal{25, 180, 11025, 1, true};
  BudgetWanted silent = pal;
  silent.sound = false;
  BudgetWanted stereo = pal;
  stereo.channels = 2;
  stereo.rate = 22050;
  // Over budgets from far too little to plenty, a plan is watchable exactly
  // where the least watchable file fits: it is never given up while the
  // budget allows it.
  for (const BudgetWanted& wanted : {pal, silent, stereo}) {
    for (double kilobytes = 20; kilobytes <= 200; kilobytes += 1) {
      const Budget rate{kilobytes * 1024, 0, 0};
      SCOPED_TRACE(std::to_string(kilobytes) + "K a second, " + std::to_string(wanted.channels) + " channels");
      EXPECT_EQ(watchable(planWithin(rate, wanted)), leastWatchable(rate, wanted).fits);
    }
    for (double megabytes = 1; megabytes <= 40; megabytes += 0.25) {
      const Budget size{0, megabytes * 1048576, 180};
      SCOPED_TRACE(std::to_string(megabytes) + "M for 180 s, " + std::to_string(wanted.channels) + " channels");
      const BudgetPlan plan = planWithin(size, wanted);
      ASSERT_TRUE(plan.fits);
      EXPECT_EQ(watchable(plan), leastWatchable(size, wanted).fits);
    }
  }
  // The least watchable file: 50 rows at 5 frames a second, its sound at
  // most 5500 Hz, or none; fewer where fewer are wanted.
  const BudgetPlan least = leastWatchable({0, 880 * 1024, 180}, pal);
  EXPECT_FALSE(least.fits);
  EXPECT_EQ(least.rows, kWatchableRows);
  EXPECT_EQ(least.fps, kWatchableFps);
  EXPECT_EQ(planSound(least.rate, least.fps, true).rate, 5500);
  EXPECT_EQ(least.bytes, 14 + (180.0 * 5 + 1) * (50 * 240 + 1100));
  EXPECT_LT(leastWatchable({0, 880 * 1024, 180}, silent).bytes, least.bytes);
  const BudgetPlan small = leastWatchable({150 * 1024, 0, 0}, BudgetWanted{4, 40, 11025, 1, true});
  EXPECT_TRUE(small.fits);
  EXPECT_EQ(small.rows, 40);
  EXPECT_EQ(small.fps, 4);
}

}  // namespace
