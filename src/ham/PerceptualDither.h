#ifndef AVI2TESSRA_HAM_PERCEPTUALDITHER_H_
#define AVI2TESSRA_HAM_PERCEPTUALDITHER_H_

#include "core/Records.h"
#include "ham/DitherCarry.h"

// kAuto's carry and pattern under the perceptual error, in that error's own
// coordinates: brightness (BT.601's luma Y) and the two colour differences
// (Pb, Pr), each in 8-bit levels.
//
// What a row missed by is carried into the row below as under the rgb error
// (its low-frequency part, a weighted mean over 4 pixels either side), but
// damped per coordinate: kLumaCarry of its brightness, kChromaCarry of its
// colour. The carry is not spread by the pattern: the least of this error
// already mixes components of two steps where a row lies between them, and
// the spread only added noise. Where the source is smooth, the pattern moves
// the targets' brightness alone, all three components alike, by up to
// kLumaPatternLevels, so that a gradient too gentle for the carry to change
// a step still mixes its two steps instead of standing in flat rows; a move
// of colour showed as coloured grain.

// Of 1024 of the weighted sum of misses (25 times their mean), as
// kAutoCarry counts: 0.63 of the mean brightness missed, 0.59 of the colour.
constexpr int32_t kLumaCarry = 26, kChromaCarry = 24;
constexpr int32_t kLumaPatternLevels = 6;

// The carry into the row below, in Y, Pb and Pr (carry[0], [1], [2]).
void carryPerceptually(const RowMisses& missed, RowCarry& carry);

// Row y's targets: `carried` is the source moved by the carry; `targets` is
// that moved in brightness, where the source is smooth, by the threshold t
// of ditherThresholds(y, 0): kLumaPatternLevels t smooth / 32768 levels.
// Both clamped to 0 to 255.
void aimPerceptually(const RgbRow& source, const RowCarry& carry, const RowSmoothness& smooth, int y, RgbRow& carried,
                     RgbRow& targets);

#endif  // AVI2TESSRA_HAM_PERCEPTUALDITHER_H_
