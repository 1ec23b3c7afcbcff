#ifndef AVI2TESSRA_HAM_OPTIMALROWENCODER_H_
#define AVI2TESSRA_HAM_OPTIMALROWENCODER_H_

#include <array>
#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "ham/HamTypes.h"

// One row of 8-bit RGB targets, 320 pixels.
struct RgbPixel {
  uint8_t red = 0, green = 0, blue = 0;
};
using RgbRow = std::array<RgbPixel, kRowPixels>;

// The 8-bit targets of a row of 5:5:5 source words.
void rgbTargetsOf(const SourceRow& row, RgbRow& targets);

// How much an error in each component counts.
struct ErrorWeights {
  int32_t red = 1, green = 1, blue = 1;
};

// The HAM6 codes of a row whose shown colours are as close to the targets as
// the format allows: of all 64^320 code sequences, one with the least total
// weighted squared error, sum over pixels and components of
// w (t - 17 v)^2 (a 4-bit component v shows as 17 v of 255).
//
// Exact, by dynamic programming over the colour held after each pixel (4096
// states). The full 4096 by 64 step is never formed: a pixel's cost is a sum
// of one cost per component, and every move keeps two components, so the
// best cost of each state needs only the three 16 by 16 tables of the best
// costs with one component left free (O(768) a pixel). The tables of every
// column are kept for the walk back that picks the codes.
class OptimalRowEncoder {
 public:
  explicit OptimalRowEncoder(ErrorWeights weights = {});

  // Encodes `targets` into `codes`; returns the total weighted error.
  int64_t encodeRow(const RgbRow& targets, HamRow& codes);

 private:
  using Table = std::array<int32_t, 256>;  // [a * 16 + b]
  struct Column {
    Table heldRedGreen;   // best cost with red and green held, blue free: [r * 16 + g]
    Table heldGreenBlue;  // [g * 16 + b]
    Table heldRedBlue;    // [r * 16 + b]
    int32_t best = 0;     // the best cost of any state
  };
  // Component costs of pixel `x`: cost[component][value].
  void componentCosts(const RgbPixel& target, int32_t (&cost)[3][16]) const;
  // The best cost of holding (r, g, b) after column `x` of `targets`, from
  // the tables of the column before.
  int32_t stateCost(const RgbRow& targets, int x, int r, int g, int b) const;
  // A state of the least cost after column `x`.
  HamColour bestStateAt(const RgbRow& targets, int x) const;
  // The state whose cost after column `x` is `cost` among those that keep
  // two components of `kept` and have any value in component `free` (0 red,
  // 1 green, 2 blue).
  HamColour stateWithCost(const RgbRow& targets, int x, int32_t cost, HamColour kept, int free) const;

  const ErrorWeights weights_;
  std::vector<Column> columns_;
};

#endif  // AVI2TESSRA_HAM_OPTIMALROWENCODER_H_
