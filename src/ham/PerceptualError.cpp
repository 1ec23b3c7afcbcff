/*
 * Evaluates one quadratic error form over red, green and blue in three ways. The compile-time
 * integer matrix kForm feeds the table of held-colour costs and the per-target terms, which
 * perceptualCost() adds up in units, and also perceptualError(), which works in squared levels.
 * perceptualSquaredError() bypasses the matrix and computes in floating point.
 */
#include "ham/PerceptualError.h"

namespace {

constexpr double kLuma[3] = {0.299, 0.587, 0.114};
// Pb and Pr are B - Y and R - Y scaled to span -0.5 to 0.5.
constexpr double kBlueDifferenceScale = 1.772, kRedDifferenceScale = 1.402;

// Q, as whole numbers of 1 / kFormScale: the sweep's terms are then exact
// integers before they are rounded to units.
constexpr int64_t kFormScale = 1 << 14;
// Entries are rounded by adding half towards their own sign, since the cast truncates: entry
// [0][0] is 0.22864 * 16384 = 3745.99, stored as 3746. The matrix is symmetric, which lets one
// product Q t serve both cross terms.
constexpr std::array<std::array<int64_t, 3>, 3> kForm = [] {
  double pb[3], pr[3];
  for (int c = 0; c < 3; ++c) {
    pb[c] = ((c == 2 ? 1.0 : 0.0) - kLuma[c]) / kBlueDifferenceScale;
    pr[c] = ((c == 0 ? 1.0 : 0.0) - kLuma[c]) / kRedDifferenceScale;
  }
  std::array<std::array<int64_t, 3>, 3> form{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double q = kLuma[i] * kLuma[j] + kChromaWeight * (pb[i] * pb[j] + pr[i] * pr[j]);
      const double scaled = q * kFormScale;
      form[i][j] = static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
    }
  return form;
}();

// A form value in units, rounded to nearest (halves up): the arithmetic
// shift floors.
constexpr int kUnitShift = 15;
static_assert(int64_t{1} << kUnitShift == kFormScale * kCostUnit, "a unit is a shift");
constexpr int32_t toUnits(int64_t formValue) {
  return static_cast<int32_t>((formValue + (int64_t{1} << (kUnitShift - 1))) >> kUnitShift);
}

constexpr int64_t formOf(const int64_t (&a)[3], const int64_t (&b)[3]) {
  int64_t sum = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sum += a[i] * kForm[i][j] * b[j];
  return sum;
}

// The rounded costs add 2 units to stay at 0 or more (PerceptualTerms).
constexpr int32_t kRoundingMargin = 2;

}  // namespace

alignas(64) constexpr std::array<uint16_t, 4096> kHeldColourCosts = [] {
  std::array<uint16_t, 4096> table{};
  for (int s = 0; s < 4096; ++s) {
    const int64_t v[3] = {17 * (s >> 8), 17 * ((s >> 4) & 15), 17 * (s & 15)};
    // White is the dearest entry, about 255 * 255 / 2 = 32512 units, so the cast to 16 bits loses
    // nothing.
    table[s] = static_cast<uint16_t>(toUnits(formOf(v, v)));
  }
  return table;
}();

void perceptualTermsOf(const RgbPixel& target, PerceptualTerms& terms) {
  const int64_t t[3] = {target.red, target.green, target.blue};
  int64_t qt[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) qt[i] += kForm[i][j] * t[j];
  // The margin goes into the blue table alone, so each sum holds it once. An exact match therefore
  // costs about 2 units, not 0: for grey 136 shown as 8, 8, 8 the terms are about 9248 - 18496 +
  // 9248 + 2.
  const int32_t constant = toUnits(formOf(t, t)) + kRoundingMargin;
  const int64_t step[3] = {-2 * 17 * qt[0], -2 * 17 * qt[1], -2 * 17 * qt[2]};
  for (int v = 0; v < 16; ++v) {
    // Multiplies by v before rounding; rounding the step first would multiply its error by up to
    // 15.
    terms.red[v] = toUnits(step[0] * v);
    terms.green[v] = toUnits(step[1] * v);
    terms.blue[v] = toUnits(step[2] * v) + constant;
  }
}

int32_t perceptualError(const RgbPixel& target, int colour) {
  const int64_t e[3] = {17 * (colour >> 8) - target.red, 17 * ((colour >> 4) & 15) - target.green,
                        17 * (colour & 15) - target.blue};
  // Rounded once, with neither margin nor cap, so values here are not comparable with
  // perceptualCost(): grey 130 shown as 136 gives 36.
  return static_cast<int32_t>((formOf(e, e) + kFormScale / 2) / kFormScale);
}

double perceptualSquaredError(const RgbPixel& target, const HamColour& shown) {
  const double e[3] = {17.0 * shown.red - target.red, 17.0 * shown.green - target.green,
                       17.0 * shown.blue - target.blue};
  const double y = kLuma[0] * e[0] + kLuma[1] * e[1] + kLuma[2] * e[2];
  // The differences are linear, so they can be taken of the miss itself rather than of both
  // colours.
  const double pb = (e[2] - y) / kBlueDifferenceScale, pr = (e[0] - y) / kRedDifferenceScale;
  return y * y + kChromaWeight * (pb * pb + pr * pr);
}
