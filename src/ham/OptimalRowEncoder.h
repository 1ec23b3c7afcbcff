#ifndef AVI2TESSRA_HAM_OPTIMALROWENCODER_H_
#define AVI2TESSRA_HAM_OPTIMALROWENCODER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "ham/HamTypes.h"
#include "ham/OptimalColumns.h"
#include "ham/VectorTarget.h"

// The 8-bit targets of a row of 5:5:5 source words.
void rgbTargetsOf(const SourceRow& row, RgbRow& targets);

// How much an error in each component counts.
struct ErrorWeights {
  int32_t red = 1, green = 1, blue = 1;
};

// The heaviest weight a component's error can be given; the lightest is 1.
constexpr int32_t kMostErrorWeight = 8;

// Errors are counted in whole units of this many weighted squared levels:
// 32 for weights summing to 3, more for heavier weights, so that no pixel
// costs more than 6553 units and a row's costs fit 16-bit lanes. (Counting
// in units of 32 costs 0.01 dB of PSNR on photographs against exact squared
// levels.)
int32_t costScaleFor(const ErrorWeights& weights);

// The cost of showing component value `value` (0 to 15, shown as 17 value)
// for the 8-bit `target`, with weight `weight`: w (t - 17 v)^2 in units of
// `scale`, rounded to nearest.
inline int32_t componentCost(int target, int value, int weight, int32_t scale) {
  const int32_t miss = target - displayChannel(static_cast<uint8_t>(value));
  return (weight * miss * miss + scale / 2) / scale;
}

// The HAM6 codes of a row whose shown colours are as close to the targets as
// the format allows: of all 64^320 code sequences, one with the least total
// cost, the sum over pixels and components of componentCost().
//
// Exact, by dynamic programming over the colour held after each pixel (4096
// states). The full 4096 by 64 step is never formed: a pixel's cost is a sum
// of one cost per component, and every move keeps two components, so the
// best cost of each state needs only the three 16 by 16 tables of the best
// costs with one component left free (O(768) a pixel, OptimalColumns.h). The
// tables of every column are kept for the walk back that picks the codes.
class OptimalRowEncoder {
 public:
  // On kReference, the plain sweep every vector path must match.
  // REQUIRES: each weight from 1 to kMostErrorWeight.
  explicit OptimalRowEncoder(ErrorWeights weights = {}, EncoderPath path = EncoderPath::kFastest);

  // Encodes `targets` into `codes`; returns the total cost.
  //
  // With `favoured`, pixel x prefers to show colour favoured[x] (r * 256 +
  // g * 16 + b; -1 for none): that colour's cost there counts `bonus`
  // weighted squared levels (rounded to units) less, but never below 0. The
  // total returned is then of the costs so counted.
  int64_t encodeRow(const RgbRow& targets, HamRow& codes, const int16_t* favoured = nullptr, int32_t bonus = 0);

 private:
  // A held colour of the least cost after column `x`.
  int bestStateAt(int x) const;
  // The held colour whose cost after column `x` is `cost` among those that
  // keep the two components of `kept` other than `free` (0 red, 1 green,
  // 2 blue).
  int stateWithCost(int x, int32_t cost, int kept, int free) const;

  const bool vector_;
  const int32_t scale_;
  std::vector<OptimalColumn> columns_;
  // The cost of each component value for each 8-bit target:
  // [component][target][value], each 16 values aligned for the vector unit.
  struct alignas(64) ComponentCosts {
    std::array<std::array<std::array<int16_t, 16>, 256>, 3> values;
    // The least of each target's costs, over all values, the dark ones and
    // the bright ones (OptimalColumn::least and so on): [component][target].
    std::array<std::array<int16_t, 256>, 3> least, leastDark, leastBright;
  };
  std::unique_ptr<ComponentCosts> costs_;
};

#endif  // AVI2TESSRA_HAM_OPTIMALROWENCODER_H_
