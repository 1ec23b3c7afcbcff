#ifndef AVI2TESSRA_HAM_OPTIMALCOLUMNS_H_
#define AVI2TESSRA_HAM_OPTIMALCOLUMNS_H_

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "ham/BaseColourTable.h"

// The working records of the optimal row encoder's sweep along a row, and
// the sweep itself, plain and on the vector unit.
//
// After column x of a row, every held colour (r, g, b) has a best cost: the
// least error of any codes for columns 0 to x that end holding it. A column
// keeps those 4096 costs as three 16 by 16 tables, each the least cost over
// one free component. That is all the next column needs, since a HAM code
// keeps two components of the colour held before it (or sets a base colour,
// reachable from anything).
//
// The tables hold each cost less the least cost after the column before.
// Any colour can be reached within three pixels of the best one, so from
// column 3 on no entry exceeds three pixels' greatest cost: with pixel costs
// below 6554 (costScaleFor() sees to it), every entry and every sum the
// sweep forms fits 16 bits.

// No held colour has this cost: nothing reaches it.
constexpr int16_t kUnreachableCost = INT16_MAX;

using CostTable = std::array<int16_t, 256>;  // [a * 16 + c]

struct OptimalColumn {
  // The pixel's cost of each component value: cost[component][value], red,
  // green, blue; each 16 values 32-byte aligned, kept elsewhere (shared by
  // every pixel of the same target).
  const int16_t* cost[3] = {};
  // Of each component's costs: the least, the least of the dark values of
  // base colours (0 and 10) and of the bright ones (5 and 15).
  int16_t least[3] = {}, leastDark[3] = {}, leastBright[3] = {};
  // The least entry: how much the least cost of the row so far grew here.
  int16_t best = 0;
  int16_t favourBonus = 0;
  // One held colour whose cost here is lowered by `favourBonus` (at most its
  // own pixel cost, so no cost goes below the column before's), or -1. The
  // colour is r * 256 + g * 16 + b.
  int favoured = -1;
  // The fields above fill the first cache line of the record; each table
  // takes eight more.
  alignas(64) CostTable heldRedGreen;   // blue free: [r * 16 + g]
  alignas(64) CostTable heldGreenBlue;  // red free: [g * 16 + b]
  alignas(64) CostTable heldRedBlue;    // green free: [r * 16 + b]
};
static_assert(sizeof(OptimalColumn) == 64 + 3 * sizeof(CostTable), "a column is one cache line and its tables");

// A held colour as one number, the way the sweep names it: r * 256 + g * 16 + b.
constexpr int colourIndex(const HamColour& c) { return c.red << 8 | c.green << 4 | c.blue; }

// The pixel cost of holding `colour` (colourIndex()) at `column`, favour
// included.
inline int ownCost(const OptimalColumn& column, int colour) {
  const int cost = column.cost[0][colour >> 8] + column.cost[1][(colour >> 4) & 15] + column.cost[2][colour & 15];
  return colour == column.favoured ? cost - column.favourBonus : cost;
}

// The code 0 to 15 whose base colour is `colour`, or -1.
inline constexpr std::array<int8_t, 4096> kBaseCodeOfColour = [] {
  std::array<int8_t, 4096> codes{};
  codes.fill(-1);
  for (int i = 0; i < 16; ++i) {
    const HamColour c = kBaseColourTable[i];
    codes[colourIndex(c)] = static_cast<int8_t>(i);
  }
  return codes;
}();
inline int baseCodeOf(int colour) { return kBaseCodeOfColour[colour]; }

// The least cost, as `before` counts it, of a colour held after `before`
// from which `colour` is reached by one code: one that keeps two of its
// components, or the best of all when `colour` is a base colour.
// kUnreachableCost when none is reachable.
inline int32_t wayInCost(const OptimalColumn& before, int colour) {
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  int32_t reach =
      std::min({before.heldRedGreen[r * 16 + g], before.heldGreenBlue[g * 16 + b], before.heldRedBlue[r * 16 + b]});
  if (baseCodeOf(colour) >= 0) reach = std::min<int32_t>(reach, before.best);
  return reach;
}

// Whether `colour` can be held after the first pixel of a row: a base
// colour, or the black held before the row with one component changed.
inline bool reachableAtRowStart(int colour) {
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  return baseCodeOf(colour) >= 0 || (r == 0 && g == 0) || (g == 0 && b == 0) || (r == 0 && b == 0);
}

// The code that holds `colour` (reachableAtRowStart()) at the start of a
// row: its base colour where it has one, else a change of one component of
// black.
inline uint8_t firstCodeFor(int colour) {
  if (const int base = baseCodeOf(colour); base >= 0) return static_cast<uint8_t>(base);
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  if (r != 0) return static_cast<uint8_t>(kModifyRed + r);
  if (g != 0) return static_cast<uint8_t>(kModifyGreen + g);
  return static_cast<uint8_t>(kModifyBlue + b);
}

// Fills the tables and best entry of the first column of a row from its
// costs: only colours reachableAtRowStart().
void startRow(OptimalColumn& first);

// Fills the tables and best entry of `now` from its costs and the column
// before, one value at a time: the reference every vector path must match.
void sweepColumn(const OptimalColumn& before, OptimalColumn& now);

// Fills the tables and best entry of columns[1] to columns[count - 1] from
// their costs and the whole of columns[0], on the vector unit. The result
// is sweepColumn()'s, value for value.
void sweepColumnsWithVectors(OptimalColumn* columns, int count);

// On the vector unit, for the walk back: the first value 0 to 15 of
// component `free` (0 red, 1 green, 2 blue) that, put into `colour`, gives
// a held colour whose cost after `now` is `cost` (its pixel cost, favour
// included, plus wayInCost() after `before`, less `before.best`); -1 when
// none. REQUIRES: every colour is reachable after `before` (column 2 of a
// row or later).
int firstValueWithCost(const OptimalColumn& before, const OptimalColumn& now, int colour, int free, int32_t cost);

// The first index of `value` in `table`, or -1; on the vector unit.
int firstIndexOf(const CostTable& table, int16_t value);

#endif  // AVI2TESSRA_HAM_OPTIMALCOLUMNS_H_
