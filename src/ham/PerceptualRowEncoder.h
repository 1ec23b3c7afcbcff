#ifndef AVI2TESSRA_HAM_PERCEPTUALROWENCODER_H_
#define AVI2TESSRA_HAM_PERCEPTUALROWENCODER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Records.h"
#include "ham/VectorTarget.h"
#include "ham/HamTypes.h"
#include "ham/PerceptualColumns.h"

// The HAM6 codes of a row whose shown colours are as close to the targets as
// the format allows under the perceptual error (PerceptualError.h): of all
// 64^320 code sequences, one with the least total of perceptualCost().
//
// Exact, by dynamic programming over the colour held after each pixel (4096
// states), each column keeping only the three 16 by 16 tables of least costs
// over one free component (PerceptualColumns.h); the walk back that picks
// the codes recomputes the 16 costs along a table's free component from
// them.
class PerceptualRowEncoder {
 public:
  explicit PerceptualRowEncoder(EncoderPath path = EncoderPath::kFastest);

  // Encodes `targets` into `codes`; returns the total cost in units.
  //
  // With `favoured`, pixel x prefers to show colour favoured[x] (r * 256 +
  // g * 16 + b; -1 for none): that colour counts `bonus` squared levels
  // (rounded to units) less there, but never below 0. The total returned is
  // then of the costs so counted.
  int64_t encodeRow(const RgbRow& targets, HamRow& codes, const int16_t* favoured = nullptr, int32_t bonus = 0);

 private:
  // The first colour along component `free` (0 red, 1 green, 2 blue)
  // through `colour` whose entry after column `x` is `cost`.
  int colourWithCost(int x, int colour, int free, int32_t cost) const;
  // The first colour of entry 0 after column `x`.
  int bestColourAt(int x) const;

  const bool vector_;
  std::vector<PerceptualColumn> columns_;
};

#endif  // AVI2TESSRA_HAM_PERCEPTUALROWENCODER_H_
