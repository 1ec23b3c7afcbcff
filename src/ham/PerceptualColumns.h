#ifndef AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_H_
#define AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_H_

#include <algorithm>
#include <array>
#include <cstdint>

#include "ham/OptimalColumns.h"
#include "ham/PerceptualError.h"

// The working records of the perceptual row encoder's sweep along a row,
// and the sweep itself, plain and on the vector unit.
//
// The perceptual error does not split into a cost per component, so every
// column forms the new cost of all 4096 held colours s = (r, g, b):
//
//   N[s] = own[s] + min( freeRed[g][b], freeGreen[r][b], freeBlue[r][g],
//                        0 if s is a base colour )
//   own[s] = min(heldColourCosts()[s] + terms.red[r] + terms.green[g]
//                + terms.blue[b], kMostPixelCost), favour taken off
//
// where the three tables are the column before's: the least cost over all
// values of one free component (a code changes one component, or sets a base
// colour, reachable from the best colour before, whose cost is 0). Then
// best = min N, and the column keeps only its own three tables of least
// costs, each entry  min(min over the free component of N - best, kClampedCost).
// That one formula is the sweep; every kernel computes it. The walk back
// recomputes the 16 costs along a table's free component where it needs them.
//
// Why 16 bits hold it, exactly. Entries lie in 0..kClampedCost and own
// costs in 0..S (S = kMostPixelCost), so N <= S + kClampedCost <= 65535: no
// sum overflows an unsigned 16-bit lane; and best <= S, since the best colour
// before, held, costs at most S. Clamping only lowers costs, so no entry is
// above the cost of a real way to its colour. A cost that went through a
// clamp at column y is at least best_y + 2S + 2 there. From the best colour
// at y, three codes reach whatever colour any way holds at y + 3 (each sets
// one component), paying at most 2S over columns y + 1 and y + 2: so from
// y + 3 on a clamped way is always dearer than a real one, and before that it
// is still above the best (which grows by at most S a column). The best of
// every column, and every cost on the codes the walk back follows, is
// therefore real: the codes are of the least total error (each pixel counted
// at most S), tie for tie as the plain sweep orders them.

// No entry is above this: colours that cost more than this above the best
// (or cannot be reached at all) are counted at it. 2 S + 2, and S plus it fits
// 16 bits.
constexpr uint16_t kClampedCost = 2 * kMostPixelCost + 2;
static_assert(kMostPixelCost + kClampedCost <= 65535, "every sum fits an unsigned 16-bit lane");

using LeastTable = std::array<uint16_t, 256>;

struct PerceptualColumn {
  PerceptualTerms terms;
  // One held colour whose cost here is lowered by `favourBonus` units (at
  // most its own cost), or -1.
  int favoured = -1;
  int32_t favourBonus = 0;
  // The least N: how much the least cost of the row so far grew here.
  int32_t best = 0;
  // The first index of 0 in freeBlue: the red and green of a best colour.
  int bestRedGreen = 0;
  alignas(64) LeastTable freeRed;    // [g * 16 + b]
  alignas(64) LeastTable freeGreen;  // [r * 16 + b]
  alignas(64) LeastTable freeBlue;   // [r * 16 + g]
};

// A colour's own cost at `column`, favour included.
inline int32_t ownCostAt(const PerceptualColumn& column, int colour) {
  const int32_t cost = perceptualCost(column.terms, colour);
  return colour == column.favoured ? cost - column.favourBonus : cost;
}

// Fills the tables and best of the first column of a row: only colours the
// black before the row reaches by one code count; the others are clamped.
void startPerceptualRow(PerceptualColumn& first);

// Fills the tables and best of `now` from its terms and the column before,
// one colour at a time: the reference every vector path must match.
void sweepPerceptualColumn(const PerceptualColumn& before, PerceptualColumn& now);

// Fills columns[1] to columns[count - 1] from their terms and the whole of
// columns[0], on the vector unit: sweepPerceptualColumn()'s tables, entry
// for entry.
void sweepPerceptualColumnsWithVectors(PerceptualColumn* columns, int count);

// The least over the ways into `colour` after `before`, as the step names
// them: a table entry before, or 0 for a base colour.
inline int32_t perceptualWayIn(const PerceptualColumn& before, int colour) {
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  if (baseCodeOf(colour) >= 0) return 0;
  return std::min({before.freeRed[g * 16 + b], before.freeGreen[r * 16 + b], before.freeBlue[r * 16 + g]});
}

// The entry `colour` has after `now` (before null for the first column):
// min(N - best, kClampedCost).
inline int32_t heldPerceptualCost(const PerceptualColumn* before, const PerceptualColumn& now, int colour) {
  if (!before && !reachableAtRowStart(colour)) return kClampedCost;
  const int32_t n = ownCostAt(now, colour) + (before ? perceptualWayIn(*before, colour) : 0);
  return std::min<int32_t>(n - now.best, kClampedCost);
}

#endif  // AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_H_
