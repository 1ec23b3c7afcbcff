// The perceptual dithering's steps: the carry split into brightness and
// colour and damped apart, and the pattern moving brightness alone.

#include "ham/PerceptualDither.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Misses of one colour along the whole row.
RowMisses missesOf(int red, int green, int blue) {
  RowMisses missed{};
  for (int x = 0; x < kRowPixels + 2 * kMostCarryReach; ++x) {
    missed[0][x] = static_cast<int16_t>(red);
    missed[1][x] = static_cast<int16_t>(green);
    missed[2][x] = static_cast<int16_t>(blue);
  }
  return missed;
}

TEST(PerceptualDitherTest, BrightnessAndColourAreCarriedApart) {
  struct Case {
    int red, green, blue;
    int luma, pb, pr;  // the carry expected, in levels
  };
  // A weighted mean of 25 times the miss, damped to kLumaCarry / 1024 and
  // kChromaCarry / 1024 of it: 0.63 and 0.59 of the miss.
  const Case cases[] = {
      {20, 20, 20, 13, 0, 0},     // grey: brightness alone
      {-40, -40, -40, -25, 0, 0},
      {0, 0, 40, 3, 12, -2},      // blue: Y 4.6, Pb 20, Pr -3.3 of the miss
      {40, -20, 0, 0, 0, 17},     // red against green: nearly no brightness, Pr 28
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue));
    RowCarry carry{};
    carryPerceptually(missesOf(c.red, c.green, c.blue), carry);
    for (const int x : {0, 160, kRowPixels - 1}) {
      EXPECT_NEAR(carry[0][x], c.luma, 1);
      EXPECT_NEAR(carry[1][x], c.pb, 1);
      EXPECT_NEAR(carry[2][x], c.pr, 1);
    }
  }
}

TEST(PerceptualDitherTest, ThePatternMovesBrightnessAloneAndOnlyWhereSmooth) {
  RgbRow source;
  source.fill({100, 120, 140});
  const RowCarry none{};
  for (const int16_t smoothness : {int16_t{0}, int16_t{256}}) {
    RowSmoothness smooth;
    smooth.fill(smoothness);
    RgbRow carried, targets;
    aimPerceptually(source, none, smooth, 7, carried, targets);
    int moved = 0;
    for (int x = 0; x < kRowPixels; ++x) {
      EXPECT_EQ(carried[x], source[x]);
      const int red = targets[x].red - 100, green = targets[x].green - 120, blue = targets[x].blue - 140;
      EXPECT_EQ(red, green);
      EXPECT_EQ(green, blue);
      EXPECT_LE(std::abs(red), kLumaPatternLevels);
      moved += red != 0;
    }
    if (smoothness == 0) {
      EXPECT_EQ(moved, 0);
    } else {
      EXPECT_GT(moved, kRowPixels / 2);
    }
  }
  // A carry of brightness moves all three components alike; one of colour
  // moves them apart, keeping the brightness.
  RowCarry carry{};
  for (int x = 0; x < kRowPixels; ++x) carry[0][x] = 10, carry[2][x] = 0;
  RowSmoothness rough{};
  RgbRow carried, targets;
  aimPerceptually(source, carry, rough, 0, carried, targets);
  EXPECT_EQ(carried[5], (RgbPixel{110, 130, 150}));
  for (int x = 0; x < kRowPixels; ++x) carry[0][x] = 0, carry[2][x] = 10;
  aimPerceptually(source, carry, rough, 0, carried, targets);
  EXPECT_EQ(carried[5], (RgbPixel{114, 113, 140}));  // R + 1.402 Pr, G - 0.714 Pr
}

}  // namespace
