#ifndef AVI2TESSRA_HAM_PERCEPTUALERROR_H_
#define AVI2TESSRA_HAM_PERCEPTUALERROR_H_

#include <array>
#include <cstdint>

#include "core/Records.h"
#include "ham/HamTypes.h"

// The error a person sees, as the optimal encoder counts it under
// `--error perceptual`: of the miss e = shown - source (each shown component
// 17 times its 4-bit value, the source's 8-bit level, both gamma-coded as
// they are), the squared luma plus half the squared colour differences,
//
//   Y = 0.299 e_r + 0.587 e_g + 0.114 e_b           (BT.601's luma)
//   Pb = (e_b - Y) / 1.772,  Pr = (e_r - Y) / 1.402  (its colour differences)
//   error = Y^2 + kChromaWeight (Pb^2 + Pr^2)
//
// A quadratic form e^T Q e with cross terms. Brightness counts fully: a
// miss of brightness at an edge is what a person sees first, as a smear or a
// dark line turned vivid. Colour counts half: the eye resolves it less
// sharply, and it may lag an edge by a pixel or two, which is where
// hold-and-modify must let something lag. (A quarter, or less, lets colour
// bleed visibly after coloured strokes.)
constexpr double kChromaWeight = 0.5;

// Costs are counted in whole units of kCostUnit squared levels, which lets
// the sweep hold them in 16-bit lanes (PerceptualColumns.h); against real
// costs the optimum so counted loses about 0.1%.
constexpr int32_t kCostUnit = 2;

// A pixel counts at most this many units (43688 squared levels: a miss of
// brightness of 209 levels or more, nothing a nearer colour would not beat).
// The bound keeps every cost the sweep forms within 16 bits; see
// PerceptualColumns.h.
constexpr int32_t kMostPixelCost = 21844;

// The cost of each shown colour for one target, split as the sweep adds it:
// with v the shown colour and t the target,
//
//   e^T Q e = v^T Q v - 2 (Q t)^T v + t^T Q t,
//
// the first a term of the held colour alone (heldColourCost()), the second
// one term per component, the third a constant of the pixel. Each term is
// rounded to units on its own, and the constant, carried in `blue`, holds 2
// units more, so that the sum of the five roundings (each within half a
// unit) is never below 0: a colour's cost lies within -0.5 and 4.5 units of
// e^T Q e / kCostUnit.
struct PerceptualTerms {
  int32_t red[16], green[16], blue[16];
};

// The terms of `target`.
void perceptualTermsOf(const RgbPixel& target, PerceptualTerms& terms);

// v^T Q v / kCostUnit, rounded: the part of every pixel's cost that depends
// on the held colour alone, [r * 256 + g * 16 + b]. Aligned to 64 bytes:
// the sweeps load it a whole vector at a time, AVX-512's included.
alignas(64) extern const std::array<uint16_t, 4096> kHeldColourCosts;
inline const std::array<uint16_t, 4096>& heldColourCosts() { return kHeldColourCosts; }

// The cost of showing `colour` (r * 256 + g * 16 + b) for the target of
// `terms`: the terms' sum, at most kMostPixelCost.
inline int32_t perceptualCost(const PerceptualTerms& terms, int colour) {
  const int32_t sum = heldColourCosts()[colour] + terms.red[colour >> 8] + terms.green[(colour >> 4) & 15] +
                      terms.blue[colour & 15];
  return sum < kMostPixelCost ? sum : kMostPixelCost;
}

// The error of showing `colour` (r * 256 + g * 16 + b) for `target`, e^T Q e
// in squared levels, rounded; in whole numbers, so that what is decided from
// it is the same on every machine.
int32_t perceptualError(const RgbPixel& target, int colour);

// The error itself, e^T Q e in squared levels, in floating point.
double perceptualSquaredError(const RgbPixel& target, const HamColour& shown);

#endif  // AVI2TESSRA_HAM_PERCEPTUALERROR_H_
