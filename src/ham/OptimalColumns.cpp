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
// AddressSanitizer would keep the kernels' arrays of vectors in checked
// memory, twenty times slower; the tests hold every kernel to the plain
// sweep, which the sanitizers do see.
#define AVI2TESSRA_UNCHECKED_KERNEL __attribute__((no_sanitize("address")))

// Which component values base colours use: 1 dark (0, 10), 2 bright (5, 15),
// 0 none.
alignas(64) constexpr int32_t kBaseKind[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
#endif  // AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[a] = min over c of add[c] + table[a * 16 + c], for the 16 rows a of
// a table: the least cost of a pair of components over the third, where the
// third runs along a table row. Each row is summed into one vector, then
// pairs of vectors are folded (even lanes against odd) until every lane
// holds the least of one row, in row order.
template <class D>
AVI2TESSRA_UNCHECKED_KERNEL void StoreRowLeasts(D d, const int32_t* table, const int32_t* add, int32_t* out) {
  const int lanes = static_cast<int>(hn::Lanes(d));
#if HWY_TARGET == HWY_SCALAR
  for (int a = 0; a < 16; ++a) {
    int32_t least = kUnreachableCost;
    for (int c = 0; c < 16; ++c) least = std::min(least, add[c] + table[a * 16 + c]);
    out[a] = least;
  }
  (void)d;
  (void)lanes;
#else
  using V = decltype(hn::Zero(d));
  V rows[16];
  for (int a = 0; a < 16; ++a) {
    rows[a] = hn::Add(hn::Load(d, table + a * 16), hn::Load(d, add));
    for (int c = lanes; c < 16; c += lanes) {
      rows[a] = hn::Min(rows[a], hn::Add(hn::Load(d, table + a * 16 + c), hn::Load(d, add + c)));
    }
  }
  for (int count = 16; count > 16 / lanes; count /= 2) {
    for (int k = 0; k < count / 2; ++k) {
      rows[k] =
          hn::Min(hn::ConcatEven(d, rows[2 * k + 1], rows[2 * k]), hn::ConcatOdd(d, rows[2 * k + 1], rows[2 * k]));
    }
  }
  for (int j = 0; j < 16 / lanes; ++j) hn::Store(rows[j], d, out + j * lanes);
#endif
}

// out[c] = min over a of add[a] + table[a * 16 + c]: the least down each
// table column, whole vectors at a time.
template <class D>
AVI2TESSRA_UNCHECKED_KERNEL void StoreColumnLeasts(D d, const int32_t* table, const int32_t* add, int32_t* out) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  for (int c = 0; c < 16; c += lanes) {
    auto least = hn::Add(hn::Set(d, add[0]), hn::Load(d, table + c));
    for (int a = 1; a < 16; ++a) least = hn::Min(least, hn::Add(hn::Set(d, add[a]), hn::Load(d, table + a * 16 + c)));
    hn::Store(least, d, out + c);
  }
}

// The least of 16 costs.
template <class D>
HWY_INLINE int32_t LeastOf(D d, const int32_t* costs) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto least = hn::Load(d, costs);
  for (int c = lanes; c < 16; c += lanes) least = hn::Min(least, hn::Load(d, costs + c));
  return hn::GetLane(hn::MinOfLanes(d, least));
}

// The least cost of reaching a held pair: kept, with the free component
// changed at `keep`; a base colour; or a change of one of the pair.
template <class V>
HWY_INLINE V LeastWayIn(V kept, V keep, V base, V intoA, V intoC) {
  return hn::Min(hn::Min(hn::Add(kept, keep), base), hn::Min(intoA, intoC));
}

// With rows a and lanes c, the tables before are RG[r][g], GB[g][b] and
// RB[r][b]. A table row of 16 costs is one vector of 16 lanes, or two, or
// four.
AVI2TESSRA_UNCHECKED_KERNEL void SweepColumns(OptimalColumn* columns, int count) {
  const hn::CappedTag<int32_t, 16> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  for (int x = 1; x < count; ++x) {
    const OptimalColumn& before = columns[x - 1];
    OptimalColumn& now = columns[x];
    const int32_t* rg = before.heldRedGreen.data();
    const int32_t* gb = before.heldGreenBlue.data();
    const int32_t* rb = before.heldRedBlue.data();
    const int32_t* er = now.cost[0];
    const int32_t* eg = now.cost[1];
    const int32_t* eb = now.cost[2];

    // The best cost of a pair of components held after a change of the
    // third, from any colour that held the pair: red r and green g held
    // after blue changed to b: min over b of eb[b] + GB[g][b] (x1[g]); and
    // so on.
    alignas(64) int32_t x1[16], x2[16], y1[16], y2[16], z1[16], z2[16];
    StoreRowLeasts(d, gb, eb, x1);     // [green]: red changed
    StoreRowLeasts(d, rb, eb, x2);     // [red]: green changed
    StoreColumnLeasts(d, rg, er, y1);  // [green]: blue changed, red now any
    StoreColumnLeasts(d, rb, er, y2);  // [blue]: green changed
    StoreRowLeasts(d, rg, eg, z1);     // [red]: blue changed, green now any
    StoreColumnLeasts(d, gb, eg, z2);  // [blue]: red changed
    const int32_t leastRed = LeastOf(d, er), leastGreen = LeastOf(d, eg), leastBlue = LeastOf(d, eb);
    // A base colour is reached from the best colour before. Its components
    // are all 0 or 10 (dark) or all 5 or 15 (bright), so the held pairs of
    // base colours are those of one kind, with the free component the
    // cheaper of that kind's two values: base[free][kind][c] in a row of
    // that kind, unreachable elsewhere.
    alignas(64) int32_t base[3][3][16];
    const int32_t* costs[3] = {er, eg, eb};
    const auto unreachable = hn::Set(d, kUnreachableCost);
    for (int free = 0; free < 3; ++free) {
      const int32_t dark = before.best + std::min(costs[free][0], costs[free][10]);
      const int32_t bright = before.best + std::min(costs[free][5], costs[free][15]);
      for (int c = 0; c < 16; c += lanes) {
        const auto kinds = hn::Load(d, kBaseKind + c);
        hn::Store(unreachable, d, base[free][0] + c);
        hn::Store(hn::IfThenElse(hn::Eq(kinds, hn::Set(d, 1)), hn::Set(d, dark), unreachable), d, base[free][1] + c);
        hn::Store(hn::IfThenElse(hn::Eq(kinds, hn::Set(d, 2)), hn::Set(d, bright), unreachable), d, base[free][2] + c);
      }
    }

    // Each held pair, by the least way in.
    auto least = unreachable;
    for (int a = 0; a < 16; ++a) {
      const auto redA = hn::Set(d, er[a]), greenA = hn::Set(d, eg[a]);
      const auto x2A = hn::Set(d, x2[a]), y1A = hn::Set(d, y1[a]), z1A = hn::Set(d, z1[a]);
      const int kind = kBaseKind[a];
      for (int c = 0; c < 16; c += lanes) {
        const int at = a * 16 + c;
        const auto greenC = hn::Load(d, eg + c), blueC = hn::Load(d, eb + c);
        const auto newRg =
            hn::Add(hn::Add(redA, greenC), LeastWayIn(hn::Load(d, rg + at), hn::Set(d, leastBlue),
                                                      hn::Load(d, base[2][kind] + c), x2A, hn::Load(d, x1 + c)));
        const auto newGb =
            hn::Add(hn::Add(greenA, blueC), LeastWayIn(hn::Load(d, gb + at), hn::Set(d, leastRed),
                                                       hn::Load(d, base[0][kind] + c), y1A, hn::Load(d, y2 + c)));
        const auto newRb =
            hn::Add(hn::Add(redA, blueC), LeastWayIn(hn::Load(d, rb + at), hn::Set(d, leastGreen),
                                                     hn::Load(d, base[1][kind] + c), z1A, hn::Load(d, z2 + c)));
        hn::Store(newRg, d, &now.heldRedGreen[at]);
        hn::Store(newGb, d, &now.heldGreenBlue[at]);
        hn::Store(newRb, d, &now.heldRedBlue[at]);
        least = hn::Min(least, newRg);
      }
    }
    now.best = std::min(hn::GetLane(hn::MinOfLanes(d, least)), lowerFavoured(before, now));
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

int32_t lowerFavoured(const OptimalColumn& before, OptimalColumn& now) {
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
  return cost;
}
#endif  // HWY_ONCE
