#ifndef AVI2TESSRA_HAM_OPTIMALROWENCODER_H_
#define AVI2TESSRA_HAM_OPTIMALROWENCODER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "ham/HamTypes.h"
#include "ham/OptimalColumns.h"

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
// costs with one component left free (O(768) a pixel, OptimalColumns.h). The
// tables of every column are kept for the walk back that picks the codes.
class OptimalRowEncoder {
 public:
  enum class Path {
    kFastest,    // the sweep on the vector unit where the processor has one
    kReference,  // the plain sweep every vector path must match
  };
  // REQUIRES: each weight from 1 to 8.
  explicit OptimalRowEncoder(ErrorWeights weights = {}, Path path = Path::kFastest);

  // Encodes `targets` into `codes`; returns the total weighted error.
  //
  // With `favoured`, pixel x prefers to show colour favoured[x] (r * 256 +
  // g * 16 + b; -1 for none): that colour's error there counts `bonus` less,
  // but never below 0. The total returned is then of the errors so counted.
  int64_t encodeRow(const RgbRow& targets, HamRow& codes, const int16_t* favoured = nullptr, int32_t bonus = 0);

 private:
  // Fills columns 1 to 319 from column 0, without vectors.
  void sweepColumns();
  // The best cost of holding `colour` after column `x`.
  int32_t stateCost(int x, int colour) const;
  // A held colour of the least cost after column `x`.
  int bestStateAt(int x) const;
  // The held colour whose cost after column `x` is `cost` among those that
  // keep the two components of `kept` other than `free` (0 red, 1 green,
  // 2 blue).
  int stateWithCost(int x, int32_t cost, int kept, int free) const;

  const bool vector_;
  std::vector<OptimalColumn> columns_;
  // The cost of each component value for each 8-bit target:
  // [component][target][value].
  using ComponentCosts = std::array<std::array<std::array<int32_t, 16>, 256>, 3>;
  std::unique_ptr<ComponentCosts> costs_;
};

#endif  // AVI2TESSRA_HAM_OPTIMALROWENCODER_H_
