/*
 * Carries one row's colour misses into the row below, in integer luma and colour differences.
 * carryPerceptually() blurs and damps the misses into a RowCarry; aimPerceptually() turns that
 * back into red, green and blue and adds it to the next row's source, so the misses must be
 * carried first.
 */
#include "ham/PerceptualDither.h"

#include <algorithm>
#include <cstdlib>

namespace {

// BT.601's luma and colour differences, and back, in units of 1 / 4096.
constexpr int32_t kToLumaChroma[3][3] = {{1225, 2404, 467}, {-691, -1357, 2048}, {2048, -1715, -333}};
constexpr int32_t kToRgb[3][3] = {{4096, 0, 5743}, {4096, -1410, -2925}, {4096, 7258, 0}};

// a / 2^n rounded to nearest, halves away from zero.
inline int32_t roundedShift(int64_t a, int n) {
  // A right shift floors, so negatives are rounded by magnitude and negated again: with n = 2, -6
  // gives -2 just as 6 gives 2.
  const int64_t half = int64_t{1} << (n - 1);
  return static_cast<int32_t>(a >= 0 ? (a + half) >> n : -((-a + half) >> n));
}

int64_t toRgb(int c, const int32_t (&coordinates)[3]) {
  return int64_t{kToRgb[c][0]} * coordinates[0] + int64_t{kToRgb[c][1]} * coordinates[1] +
         int64_t{kToRgb[c][2]} * coordinates[2];
}

}  // namespace

void carryPerceptually(const RowMisses& missed, RowCarry& carry) {
  constexpr int32_t kDamping[3] = {kLumaCarry, kChromaCarry, kChromaCarry};
  for (int x = 0; x < kRowPixels; ++x) {
    int64_t sum[3] = {};
    for (int c = 0; c < 3; ++c) {
      const int16_t* from = missed[c].data() + kMostCarryReach + x;
      for (int d = -4; d <= 4; ++d) sum[c] += (5 - std::abs(d)) * from[d];
    }
    for (int k = 0; k < 3; ++k) {
      const int64_t coordinate = kToLumaChroma[k][0] * sum[0] + kToLumaChroma[k][1] * sum[1] + kToLumaChroma[k][2] * sum[2];
      // The shift removes 12 bits of matrix scale and 10 of damping: a grey miss of 10 levels
      // throughout sums to 250 per component, and 4096 * 250 * 26 / 2^22 = 6.35 carries 6 in luma,
      // 0 in colour.
      carry[k][x] = static_cast<int16_t>(std::clamp(roundedShift(coordinate * kDamping[k], 22), -255, 255));
    }
  }
}

void aimPerceptually(const RgbRow& source, const RowCarry& carry, const RowSmoothness& smooth, int y, RgbRow& carried,
                     RgbRow& targets) {
  const int8_t* threshold = ditherThresholds(y, 0);
  for (int x = 0; x < kRowPixels; ++x) {
    // In units of 1 / 128 level.
    const int32_t spread[3] = {128 * carry[0][x], 128 * carry[1][x], 128 * carry[2][x]};
    const int32_t moved[3] = {spread[0] + kLumaPatternLevels * threshold[x] * smooth[x] / 256, spread[1], spread[2]};
    const uint8_t from[3] = {source[x].red, source[x].green, source[x].blue};
    uint8_t aimed[3], target[3];
    for (int c = 0; c < 3; ++c) {
      aimed[c] = static_cast<uint8_t>(std::clamp(from[c] + roundedShift(toRgb(c, spread), 19), 0, 255));
      // Starts from the source, not from the clamped `aimed`: source 250 with a grey carry of 8
      // and a pattern of -3 gives 255, not 252.
      target[c] = static_cast<uint8_t>(std::clamp(from[c] + roundedShift(toRgb(c, moved), 19), 0, 255));
    }
    carried[x] = {aimed[0], aimed[1], aimed[2]};
    targets[x] = {target[0], target[1], target[2]};
  }
}
