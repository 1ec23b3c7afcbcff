// The optimal row encoder's sweep, compiled once for every vector
// instruction set the build targets (Highway's foreach_target), and
// dispatched to at run time.

#include "ham/OptimalColumns.h"

#include <algorithm>
#include <array>

#include "ham/BaseColourTable.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ham/OptimalColumns.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_
#define AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_
// Which component values base colours use: 1 dark (0, 10), 2 bright (5, 15).
alignas(64) constexpr int32_t kBaseKind[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
#endif  // AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The sweep keeps each table twice, once turned over, so that every least
// cost over a free component is a least over table rows: whole vectors,
// never across the lanes of one. A table row of 16 costs is one vector of
// 16 lanes, or two, or four.
//
// With rows a and lanes c, the tables before are RG[r][g], GB[g][b] and
// RB[r][b] (kept in the column) and GR[g][r], BG[b][g] and BR[b][r].
void SweepColumns(OptimalColumn* columns, int count) {
  const hn::CappedTag<int32_t, 16> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  // The turned-over tables of the column before and of this one.
  alignas(64) CostTable turned[2][3];
  {
    const OptimalColumn& first = columns[0];
    for (int a = 0; a < 16; ++a)
      for (int c = 0; c < 16; ++c) {
        turned[0][0][c * 16 + a] = first.heldRedGreen[a * 16 + c];
        turned[0][1][c * 16 + a] = first.heldGreenBlue[a * 16 + c];
        turned[0][2][c * 16 + a] = first.heldRedBlue[a * 16 + c];
      }
  }
  for (int x = 1; x < count; ++x) {
    const OptimalColumn& before = columns[x - 1];
    OptimalColumn& now = columns[x];
    const CostTable& rg = before.heldRedGreen;
    const CostTable& gb = before.heldGreenBlue;
    const CostTable& rb = before.heldRedBlue;
    const CostTable& gr = turned[(x - 1) & 1][0];
    const CostTable& bg = turned[(x - 1) & 1][1];
    const CostTable& br = turned[(x - 1) & 1][2];
    CostTable* into = turned[x & 1];
    const int32_t* er = now.cost[0];
    const int32_t* eg = now.cost[1];
    const int32_t* eb = now.cost[2];

    // The best cost of a pair of components held after a change of the
    // third, from any colour that held the pair: blue changed to red r and
    // green g held: min over b of eb[b] + GB[g][b] (x1[g]); and so on.
    alignas(64) int32_t x1[16], x2[16], y1[16], y2[16], z1[16], z2[16];
    for (int c = 0; c < 16; c += lanes) {
      auto vx1 = hn::Set(d, kUnreachableCost), vx2 = vx1, vy1 = vx1, vy2 = vx1, vz1 = vx1, vz2 = vx1;
      for (int k = 0; k < 16; ++k) {
        const auto blue = hn::Set(d, eb[k]), red = hn::Set(d, er[k]), green = hn::Set(d, eg[k]);
        vx1 = hn::Min(vx1, hn::Add(blue, hn::Load(d, &bg[k * 16 + c])));   // green c
        vx2 = hn::Min(vx2, hn::Add(blue, hn::Load(d, &br[k * 16 + c])));   // red c
        vy1 = hn::Min(vy1, hn::Add(red, hn::Load(d, &rg[k * 16 + c])));    // green c
        vy2 = hn::Min(vy2, hn::Add(red, hn::Load(d, &rb[k * 16 + c])));    // blue c
        vz1 = hn::Min(vz1, hn::Add(green, hn::Load(d, &gr[k * 16 + c])));  // red c
        vz2 = hn::Min(vz2, hn::Add(green, hn::Load(d, &gb[k * 16 + c])));  // blue c
      }
      hn::Store(vx1, d, x1 + c);
      hn::Store(vx2, d, x2 + c);
      hn::Store(vy1, d, y1 + c);
      hn::Store(vy2, d, y2 + c);
      hn::Store(vz1, d, z1 + c);
      hn::Store(vz2, d, z2 + c);
    }
    const int32_t leastRed = *std::min_element(er, er + 16);
    const int32_t leastGreen = *std::min_element(eg, eg + 16);
    const int32_t leastBlue = *std::min_element(eb, eb + 16);
    // A base colour is reached from the best colour before. Its components
    // are all 0 or 10 (dark) or all 5 or 15 (bright), so the held pairs of
    // base colours are those of one kind, with the free component the
    // cheaper of that kind's two values.
    auto baseCost = [&](const int32_t* free, int v, int w) { return before.best + std::min(free[v], free[w]); };
    const int32_t darkRed = baseCost(er, 0, 10), darkGreen = baseCost(eg, 0, 10), darkBlue = baseCost(eb, 0, 10);
    const int32_t brightRed = baseCost(er, 5, 15), brightGreen = baseCost(eg, 5, 15);
    const int32_t brightBlue = baseCost(eb, 5, 15);
    const auto unreachable = hn::Set(d, kUnreachableCost);

    // Each held pair: kept by a change of the free component, or reached by
    // a change of one of the pair.
    auto least = hn::Set(d, kUnreachableCost);
    for (int a = 0; a < 16; ++a) {
      const auto redA = hn::Set(d, er[a]), greenA = hn::Set(d, eg[a]), blueA = hn::Set(d, eb[a]);
      const auto x1A = hn::Set(d, x1[a]), x2A = hn::Set(d, x2[a]), y1A = hn::Set(d, y1[a]);
      const auto y2A = hn::Set(d, y2[a]), z1A = hn::Set(d, z1[a]), z2A = hn::Set(d, z2[a]);
      // Rows of a base colour's component: 0 and 10 dark, 5 and 15 bright.
      const int kind = a % 5 != 0 ? 0 : a % 10 == 0 ? 1 : 2;
      for (int c = 0; c < 16; c += lanes) {
        const int at = a * 16 + c;
        const auto redC = hn::Load(d, er + c), greenC = hn::Load(d, eg + c), blueC = hn::Load(d, eb + c);
        // The base colours among the row's pairs, with the cost of reaching
        // them when `free` is the free component's dark or bright cost.
        const auto baseLane = hn::Eq(hn::Load(d, kBaseKind + c), hn::Set(d, kind));
        auto base = [&](int32_t dark, int32_t bright) {
          return kind == 0 ? unreachable : hn::IfThenElse(baseLane, hn::Set(d, kind == 1 ? dark : bright), unreachable);
        };
        auto held = [&](const CostTable& table, int32_t keepCost, auto intoA, auto intoC, auto baseC) {
          return hn::Min(hn::Min(hn::Add(hn::Load(d, &table[at]), hn::Set(d, keepCost)), baseC), hn::Min(intoA, intoC));
        };
        const auto blueBase = base(darkBlue, brightBlue), redBase = base(darkRed, brightRed);
        const auto greenBase = base(darkGreen, brightGreen);
        const auto newRg = hn::Add(hn::Add(redA, greenC), held(rg, leastBlue, x2A, hn::Load(d, x1 + c), blueBase));
        const auto newGr = hn::Add(hn::Add(greenA, redC), held(gr, leastBlue, x1A, hn::Load(d, x2 + c), blueBase));
        const auto newGb = hn::Add(hn::Add(greenA, blueC), held(gb, leastRed, y1A, hn::Load(d, y2 + c), redBase));
        const auto newBg = hn::Add(hn::Add(blueA, greenC), held(bg, leastRed, y2A, hn::Load(d, y1 + c), redBase));
        const auto newRb = hn::Add(hn::Add(redA, blueC), held(rb, leastGreen, z1A, hn::Load(d, z2 + c), greenBase));
        const auto newBr = hn::Add(hn::Add(blueA, redC), held(br, leastGreen, z2A, hn::Load(d, z1 + c), greenBase));
        hn::Store(newRg, d, &now.heldRedGreen[at]);
        hn::Store(newGr, d, &into[0][at]);
        hn::Store(newGb, d, &now.heldGreenBlue[at]);
        hn::Store(newBg, d, &into[1][at]);
        hn::Store(newRb, d, &now.heldRedBlue[at]);
        hn::Store(newBr, d, &into[2][at]);
        least = hn::Min(least, newRg);
      }
    }
    now.best = std::min(hn::GetLane(hn::MinOfLanes(d, least)), lowerFavoured(before, now, into));
  }
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace avi2tessra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace avi2tessra {
HWY_EXPORT(SweepColumns);
}  // namespace avi2tessra

void sweepColumnsWithVectors(OptimalColumn* columns, int count) {
  HWY_DYNAMIC_DISPATCH(avi2tessra::SweepColumns)(columns, count);
}

int32_t lowerBaseColours(const OptimalColumn& before, OptimalColumn& now) {
  int32_t least = kUnreachableCost;
  for (const HamColour& s : kBaseColourTable) {
    const int32_t cost = now.cost[0][s.red] + now.cost[1][s.green] + now.cost[2][s.blue] + before.best;
    int32_t& rg = now.heldRedGreen[s.red * 16 + s.green];
    int32_t& gb = now.heldGreenBlue[s.green * 16 + s.blue];
    int32_t& rb = now.heldRedBlue[s.red * 16 + s.blue];
    rg = std::min(rg, cost);
    gb = std::min(gb, cost);
    rb = std::min(rb, cost);
    least = std::min(least, cost);
  }
  return least;
}

int32_t lowerFavoured(const OptimalColumn& before, OptimalColumn& now, CostTable* transposed) {
  if (now.favoured < 0) return kUnreachableCost;
  // The favoured colour's cost again, from every way into it, with its
  // bonus taken off.
  const int colour = now.favoured, r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  int32_t reach =
      std::min({before.heldRedGreen[r * 16 + g], before.heldGreenBlue[g * 16 + b], before.heldRedBlue[r * 16 + b]});
  if (baseCodeOf(colour) >= 0) reach = std::min(reach, before.best);
  const int32_t cost = ownCost(now, colour) + reach;
  now.heldRedGreen[r * 16 + g] = std::min(now.heldRedGreen[r * 16 + g], cost);
  now.heldGreenBlue[g * 16 + b] = std::min(now.heldGreenBlue[g * 16 + b], cost);
  now.heldRedBlue[r * 16 + b] = std::min(now.heldRedBlue[r * 16 + b], cost);
  if (transposed) {
    transposed[0][g * 16 + r] = std::min(transposed[0][g * 16 + r], cost);
    transposed[1][b * 16 + g] = std::min(transposed[1][b * 16 + g], cost);
    transposed[2][b * 16 + r] = std::min(transposed[2][b * 16 + r], cost);
  }
  return cost;
}
#endif  // HWY_ONCE
