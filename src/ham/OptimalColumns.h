#ifndef AVI2TESSRA_HAM_OPTIMALCOLUMNS_H_
#define AVI2TESSRA_HAM_OPTIMALCOLUMNS_H_

#include <array>
#include <climits>
#include <cstdint>

#include "ham/BaseColourTable.h"

// The working records of the optimal row encoder's sweep along a row, and
// the sweep itself on the vector unit.
//
// After column x of a row, every held colour (r, g, b) has a best cost: the
// least error of any codes for columns 0 to x that end holding it. A column
// keeps those 4096 costs as three 16 by 16 tables, each the least cost over
// one free component. That is all the next column needs, since a HAM code
// keeps two components of the colour held before it (or sets a base colour,
// reachable from anything).

// Above any real cost, and safe to add a few pixels' costs to.
constexpr int32_t kUnreachableCost = INT32_MAX / 4;

using CostTable = std::array<int32_t, 256>;  // [a * 16 + c]

struct OptimalColumn {
  // The pixel's cost of each component value: cost[component][value], red,
  // green, blue.
  alignas(64) int32_t cost[3][16];
  alignas(64) CostTable heldRedGreen;   // blue free: [r * 16 + g]
  alignas(64) CostTable heldGreenBlue;  // red free: [g * 16 + b]
  alignas(64) CostTable heldRedBlue;    // green free: [r * 16 + b]
  int32_t best = 0;                     // the least cost of any held colour
  // One held colour whose cost here is lowered by `favourBonus` (at most its
  // own pixel cost, so no cost goes below the column before's), or -1. The
  // colour is r * 256 + g * 16 + b.
  int32_t favoured = -1;
  int32_t favourBonus = 0;
};

// The pixel cost of holding `colour` (r * 256 + g * 16 + b) at `column`,
// favour included.
inline int32_t ownCost(const OptimalColumn& column, int colour) {
  const int32_t cost = column.cost[0][colour >> 8] + column.cost[1][(colour >> 4) & 15] + column.cost[2][colour & 15];
  return colour == column.favoured ? cost - column.favourBonus : cost;
}

// Lowers the entries of `now` for the base colours, each reachable from any
// colour held before at the least cost `before.best`; returns the least
// cost of a base colour.
int32_t lowerBaseColours(const OptimalColumn& before, OptimalColumn& now);

// Lowers the entries of `now` for its favoured colour, if any, by its bonus;
// returns the favoured colour's cost, or kUnreachableCost.
int32_t lowerFavoured(const OptimalColumn& before, OptimalColumn& now);

// The code 0 to 15 whose base colour is `colour`, or -1.
inline constexpr std::array<int8_t, 4096> kBaseCodeOfColour = [] {
  std::array<int8_t, 4096> codes{};
  codes.fill(-1);
  for (int i = 0; i < 16; ++i) {
    const HamColour c = kBaseColourTable[i];
    codes[c.red << 8 | c.green << 4 | c.blue] = static_cast<int8_t>(i);
  }
  return codes;
}();
inline int baseCodeOf(int colour) { return kBaseCodeOfColour[colour]; }

// Fills the tables and best cost of columns[1] to columns[count - 1] from
// their costs and the whole of columns[0], on the vector unit. The result
// is that of the reference sweep in OptimalRowEncoder, value for value.
void sweepColumnsWithVectors(OptimalColumn* columns, int count);

#endif  // AVI2TESSRA_HAM_OPTIMALCOLUMNS_H_
