#ifndef AVI2TESSRA_HAM_DITHERCARRY_H_
#define AVI2TESSRA_HAM_DITHERCARRY_H_

#include <array>
#include <cstdint>

#include "core/Records.h"

// The parts the optimal encoder's row-to-row dithering is made of: what a
// row missed by, carried into the row below; a fixed threshold pattern that
// spreads that carry over both dimensions; and how smooth the source is
// around each pixel, which says where the pattern is needed. The three steps
// of kAuto each come plain and on the vector unit (`vector`), value for
// value the same.

// What a row missed by, per component, in 8-bit levels (-255 to 255),
// padded at both ends by copies of the row's end pixels, which stand for
// their missing neighbours (fillMissPadding()).
constexpr int kMostCarryReach = 4;
using RowMisses = std::array<std::array<int16_t, kRowPixels + 2 * kMostCarryReach>, 3>;
// What is carried into a row, per component and pixel, in 8-bit levels
// (-255 to 255).
using RowCarry = std::array<std::array<int16_t, kRowPixels>, 3>;
// How smooth the source is around each pixel: 0 to 256 (smoothnessOf()).
using RowSmoothness = std::array<int16_t, kRowPixels>;

// Copies the end pixels of each component of `missed` into its padding.
void fillMissPadding(RowMisses& missed);

// The carry into the row below: a blend of the misses within kReach pixels
// either side, each weighted by kReach + 1 less its distance, then damped to
// tenths of it (rounded toward zero): kRedTenths / 10 of red and so on.
template <int kReach, int kRedTenths, int kGreenTenths, int kBlueTenths>
void blendMisses(const RowMisses& missed, RowCarry& carry) {
  static_assert(kReach <= kMostCarryReach, "the padding holds the reach");
  constexpr int32_t kWeights = (kReach + 1) * (kReach + 1);
  constexpr int32_t kTenths[3] = {kRedTenths, kGreenTenths, kBlueTenths};
  for (int component = 0; component < 3; ++component) {
    std::array<int32_t, kRowPixels> sum{};
    for (int d = -kReach; d <= kReach; ++d) {
      const int32_t weight = kReach + 1 - (d < 0 ? -d : d);
      const int16_t* from = missed[component].data() + kMostCarryReach + d;
      for (int x = 0; x < kRowPixels; ++x) sum[x] += weight * from[x];
    }
    for (int x = 0; x < kRowPixels; ++x) {
      carry[component][x] = static_cast<int16_t>(kTenths[component] * sum[x] / (10 * kWeights));
    }
  }
}

// kAuto's carry into the row below: the misses within 4 pixels either side,
// each weighted by 5 less its distance (the weights sum to 25), damped per
// component to kAutoCarry[component] / 1024 of that sum, rounded toward 0:
// about 0.49 of red's mean, 0.61 of green's and 0.29 of blue's, as the eye
// follows green most and blue least.
constexpr int16_t kAutoCarry[3] = {20, 25, 12};
void carryLowFrequency(const RowMisses& missed, RowCarry& carry, bool vector);

// How smooth the source is around each pixel of `row`, given the rows above
// and below it (the row itself at the picture's edges): 256 where it is
// flat, half that where its neighbours either side and above and below
// differ by 4 levels in all (the largest over the components, the mean over
// 5 pixels of a row), nearly 0 in detail. (A change every pixel, as in
// stripes a pixel wide, is not seen: hold-and-modify could not follow it
// either.)
void smoothnessOf(const RgbRow& above, const RgbRow& row, const RgbRow& below, RowSmoothness& smooth, bool vector);

// The thresholds of row y for `component` (0 red, 1 green, 2 blue), one a
// pixel: -128 to 127, a fraction of 256 of the span they move a target by.
// Interleaved gradient noise: neighbouring thresholds lie far apart, so a
// row's carry is spread over its neighbours instead of standing as a line,
// and the pattern holds no low frequency of its own. Each component's
// pattern is shifted against the others', so that where two components
// both change, they seldom need to at the same pixel, which hold-and-modify
// cannot give. REQUIRES: 0 <= y < 216.
const int8_t* ditherThresholds(int y, int component);

// The most the threshold moves a target of a smooth part by, either way:
// about a third of a 4-bit step.
constexpr int kSmoothThresholdLevels = 6;

// Row y's targets under kAuto, per component and pixel, with t its
// threshold: `carried` is the source moved by the carry c spread by the
// threshold, s + c + round(c t / 128) (between none and twice the carry);
// `targets` is that moved by the threshold where the source is smooth,
// round(2 kSmoothThresholdLevels smooth t / 65536). Both clamped to 0 to
// 255.
void aimWithThreshold(const RgbRow& source, const RowCarry& carry, const RowSmoothness& smooth, int y, RgbRow& carried,
                      RgbRow& targets, bool vector);

// What kAuto keeps of a row's targets for the next frame: the source they
// were made for, and the two targets made (as aimWithThreshold() names
// them).
struct HeldTargets {
  RgbRow madeFor, carried, targets;
};

// Where a pixel's source has changed by no more than `steadyLevels` in any
// component since `held` was made for it, and `keep` is set, its targets
// become the held ones moved by half of each component's change (rounded
// away from zero), clamped to 0 to 255; elsewhere `held` takes the source
// and the targets as they are.
void holdSteadyTargets(const RgbRow& source, bool keep, int steadyLevels, HeldTargets& held, RgbRow& carried,
                       RgbRow& targets, bool vector);

#endif  // AVI2TESSRA_HAM_DITHERCARRY_H_
