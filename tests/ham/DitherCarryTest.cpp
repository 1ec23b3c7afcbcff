// The dithering's steps on every vector instruction set this processor runs
// give what the plain steps give, value for value, over inputs that reach
// the ends of their ranges.

#include "ham/DitherCarry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ham/VectorTarget.h"

namespace {

class ForcedTarget {
 public:
  explicit ForcedTarget(int64_t id) { forceVectorTarget(id); }
  ~ForcedTarget() { forceVectorTarget(0); }
};

// A row of random levels; every `flat`-th one a run of one level, so that
// smooth parts come up as well as detail.
RgbRow randomRow(std::mt19937& random, bool smooth) {
  RgbRow row;
  const auto base = static_cast<uint8_t>(random());
  for (int x = 0; x < kRowPixels; ++x) {
    auto level = [&] { return static_cast<uint8_t>(smooth ? base + (random() % 3) : random()); };
    row[x] = {level(), level(), level()};
  }
  return row;
}

TEST(DitherCarryTest, EveryVectorTargetMatchesThePlainSteps) {
  ASSERT_FALSE(availableVectorTargets().empty());
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    const bool smooth = round % 2 == 0;
    const RgbRow above = randomRow(random, smooth), row = randomRow(random, smooth), below = randomRow(random, smooth);
    RowMisses missed;
    for (auto& component : missed)
      for (int16_t& miss : component) {
        // Misses as far as -255 and 255, most of them small.
        miss = static_cast<int16_t>(round < 4 ? (round % 2 ? 255 : -255) : static_cast<int>(random() % 511) - 255);
      }
    fillMissPadding(missed);
    const int y = static_cast<int>(random() % kMaxHeight);

    RowCarry plainCarry;
    RowSmoothness plainSmooth;
    RgbRow plainCarried, plainTargets;
    carryLowFrequency(missed, plainCarry, false);
    smoothnessOf(above, row, below, plainSmooth, false);
    aimWithThreshold(row, plainCarry, plainSmooth, y, plainCarried, plainTargets, false);
    for (const VectorTarget& target : availableVectorTargets()) {
      SCOPED_TRACE(target.name + " round " + std::to_string(round));
      ForcedTarget forced(target.id);
      RowCarry carry;
      RowSmoothness smoothness;
      RgbRow carried, targets;
      carryLowFrequency(missed, carry, true);
      smoothnessOf(above, row, below, smoothness, true);
      aimWithThreshold(row, plainCarry, plainSmooth, y, carried, targets, true);
      EXPECT_TRUE(carry == plainCarry);
      EXPECT_TRUE(smoothness == plainSmooth);
      EXPECT_TRUE(carried == plainCarried);
      EXPECT_TRUE(targets == plainTargets);
    }
  }
}

TEST(DitherCarryTest, EveryVectorTargetHoldsTheSameTargets) {
  // Sources that moved by up to 8 levels since the held ones were made (so
  // some pixels are steady, some not, some at the margin), near 0 and 255
  // too, with and without keeping.
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const bool keep = round % 4 != 3;
    HeldTargets held;
    RgbRow source, carried, targets;
    for (int x = 0; x < kRowPixels; ++x) {
      auto level = [&] { return static_cast<uint8_t>(round % 2 ? random() % 6 : 250 + random() % 6); };
      held.madeFor[x] = round < 20 ? RgbPixel{level(), level(), level()}
                                   : RgbPixel{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                              static_cast<uint8_t>(random())};
      auto near = [&](uint8_t v) {
        return static_cast<uint8_t>(std::clamp(v + static_cast<int>(random() % 17) - 8, 0, 255));
      };
      source[x] = {near(held.madeFor[x].red), near(held.madeFor[x].green), near(held.madeFor[x].blue)};
      held.carried[x] = {near(source[x].red), near(source[x].green), near(source[x].blue)};
      held.targets[x] = {near(held.carried[x].red), near(held.carried[x].green), near(held.carried[x].blue)};
      carried[x] = {near(source[x].red), near(source[x].green), near(source[x].blue)};
      targets[x] = {near(carried[x].red), near(carried[x].green), near(carried[x].blue)};
    }
    HeldTargets plainHeld = held;
    RgbRow plainCarried = carried, plainTargets = targets;
    holdSteadyTargets(source, keep, 4, plainHeld, plainCarried, plainTargets, false);
    for (const VectorTarget& target : availableVectorTargets()) {
      SCOPED_TRACE(target.name + " round " + std::to_string(round));
      ForcedTarget forced(target.id);
      HeldTargets vectorHeld = held;
      RgbRow vectorCarried = carried, vectorTargets = targets;
      holdSteadyTargets(source, keep, 4, vectorHeld, vectorCarried, vectorTargets, true);
      EXPECT_TRUE(vectorCarried == plainCarried);
      EXPECT_TRUE(vectorTargets == plainTargets);
      EXPECT_TRUE(vectorHeld.madeFor == plainHeld.madeFor);
      EXPECT_TRUE(vectorHeld.carried == plainHeld.carried);
      EXPECT_TRUE(vectorHeld.targets == plainHeld.targets);
    }
  }
}

TEST(DitherCarryTest, ASteadySourceKeepsItsTargetsMovedByHalfItsChange) {
  HeldTargets held;
  held.madeFor.fill({100, 100, 100});
  held.carried.fill({110, 90, 100});
  held.targets.fill({112, 88, 101});
  RgbRow source, carried, targets;
  source.fill({103, 96, 104});  // +3, -4, +4: within 4 levels
  source[7] = {105, 100, 100};  // +5: beyond
  carried.fill({1, 2, 3});
  targets.fill({4, 5, 6});
  holdSteadyTargets(source, true, 4, held, carried, targets, true);
  EXPECT_EQ(carried[0], (RgbPixel{112, 88, 102}));
  EXPECT_EQ(targets[0], (RgbPixel{114, 86, 103}));
  // Beyond the margin the targets made stand, and are held from now on.
  EXPECT_EQ(carried[7], (RgbPixel{1, 2, 3}));
  EXPECT_EQ(held.madeFor[7], source[7]);
  EXPECT_EQ(held.targets[7], (RgbPixel{4, 5, 6}));
  // Nothing kept: everything is held anew.
  holdSteadyTargets(source, false, 4, held, carried, targets, true);
  EXPECT_TRUE(held.madeFor == source);
}

TEST(DitherCarryTest, AFlatSourceIsSmoothAndDetailIsNot) {
  RgbRow flat;
  flat.fill({100, 100, 100});
  RgbRow stripes;
  for (int x = 0; x < kRowPixels; ++x) stripes[x] = x % 4 < 2 ? RgbPixel{0, 0, 0} : RgbPixel{200, 200, 200};
  RowSmoothness smooth;
  smoothnessOf(flat, flat, flat, smooth, true);
  EXPECT_EQ(smooth[0], 256);
  EXPECT_EQ(smooth[kRowPixels / 2], 256);
  smoothnessOf(flat, stripes, flat, smooth, true);
  EXPECT_LT(smooth[kRowPixels / 2], 4);
}

TEST(DitherCarryTest, TheCarrySpreadKeepsItsMeanOverARow) {
  // Spread by the threshold, each pixel takes between none and twice the
  // carry; over a row the pattern has no bias, so the row as a whole gets
  // about the carry.
  RgbRow mid;
  mid.fill({100, 100, 100});
  RowCarry carry;
  for (auto& component : carry) component.fill(6);
  RowSmoothness detail;
  detail.fill(0);  // no threshold of its own
  RgbRow carried, targets;
  for (const int y : {0, 57, 215}) {
    aimWithThreshold(mid, carry, detail, y, carried, targets, true);
    double sum = 0;
    for (const RgbPixel& p : carried) sum += p.green - 100;
    EXPECT_NEAR(sum / kRowPixels, 6, 0.5) << y;
    EXPECT_TRUE(carried == targets);
  }
}

}  // namespace
