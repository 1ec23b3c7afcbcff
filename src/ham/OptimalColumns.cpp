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
// The vector steps both sweeps share.
#include "ham/LaneFolds-inl.h"

#ifndef AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_
#define AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_
// AddressSanitizer would keep the kernels' arrays of vectors in checked
// memory, twenty times slower; the tests hold every kernel to the plain
// sweep, which the sanitizers do see. (What a kernel inlines would still
// mark the ends of its scopes on the kernel's stack, never cleared: the
// build leaves scope checks out of this file.)
#define AVI2TESSRA_UNCHECKED_KERNEL __attribute__((no_sanitize("address")))

// Which component values base colours use: 1 dark (0, 10), 2 bright (5, 15),
// 0 none.
constexpr int16_t kDark = 1, kBright = 2;
alignas(64) constexpr int16_t kBaseKind[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};

// The wide sweep takes table rows two at a time: rows 2k and 2k + 1 hold a
// dark row first (1), a bright row second (2), or neither (0). No pair
// holds both, nor two of a kind.
constexpr std::array<int, 8> kPairKind = [] {
  std::array<int, 8> kinds{};
  for (int k = 0; k < 8; ++k) {
    kinds[k] = kBaseKind[2 * k] == kDark ? 1 : kBaseKind[2 * k + 1] == kBright ? 2 : 0;
  }
  return kinds;
}();
static_assert(
    [] {
      for (int k = 0; k < 8; ++k) {
        const int16_t first = kBaseKind[2 * k], second = kBaseKind[2 * k + 1];
        if (first == kBright || second == kDark || (first != 0 && second != 0)) return false;
      }
      return true;
    }(),
    "every pair of table rows is (dark, none), (none, bright) or (none, none)");

// The least ways into each held pair of a column through a change of one
// of the two held components, from a colour before that held the other (and
// any value of the free component, whose pixel cost is paid), as every
// sweep names them. Each is the least, over the free component's values,
// of its pixel cost plus the entry before in the table named:
//
//   way in          pair held     changed   from table   indexed by   lies in its table
//   rgByRed[g]      red, green    red       GB[g][b]     green        along the lanes
//   rgByGreen[r]    red, green    green     RB[r][b]     red          along the rows
//   gbByGreen[b]    green, blue   green     RB[r][b]     blue         along the lanes
//   gbByBlue[g]     green, blue   blue      RG[r][g]     green        along the rows
//   rbByRed[b]      red, blue     red       GB[g][b]     blue         along the lanes
//   rbByBlue[r]     red, blue     blue      RG[r][g]     red          along the rows
template <typename Cost>
struct WaysIn {
  alignas(64) Cost rgByRed[16];
  alignas(64) Cost rgByGreen[16];
  alignas(64) Cost gbByGreen[16];
  alignas(64) Cost gbByBlue[16];
  alignas(64) Cost rbByRed[16];
  alignas(64) Cost rbByBlue[16];
};

// The wide kernel: 512-bit vectors, two table rows each, on x86 processors
// that have them (AVX3 and every later 512-bit target, which Highway
// numbers below it).
#define AVI2TESSRA_WIDE_SWEEP (HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3)

namespace {

// The plain sweep counts in 32 bits, where an unreachable cost is this and
// stays above any real one whatever is added to it.
constexpr int32_t kInfiniteCost = INT32_MAX / 4;

inline int32_t widen(int16_t entry) { return entry == kUnreachableCost ? kInfiniteCost : entry; }
inline int16_t narrow(int32_t cost) {
  return cost >= kInfiniteCost / 2 ? kUnreachableCost : static_cast<int16_t>(cost);
}

// Lowers the entries of `now` for `colour` to `entry`.
inline void lowerEntry(OptimalColumn& now, int colour, int32_t entry) {
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  int16_t& rg = now.heldRedGreen[r * 16 + g];
  int16_t& gb = now.heldGreenBlue[g * 16 + b];
  int16_t& rb = now.heldRedBlue[r * 16 + b];
  rg = std::min(rg, narrow(entry));
  gb = std::min(gb, narrow(entry));
  rb = std::min(rb, narrow(entry));
}

// Lowers the entries of `now` for its favoured colour, if any, by its
// bonus; returns the favoured colour's entry, or kInfiniteCost.
inline int32_t lowerFavoured(const OptimalColumn& before, OptimalColumn& now) {
  if (now.favoured < 0) return kInfiniteCost;
  // The favoured colour's cost again, from every way into it, with its
  // bonus taken off.
  const int colour = now.favoured;
  const int32_t reach = wayInCost(before, colour);
  if (reach == kUnreachableCost) return kInfiniteCost;
  const int32_t entry = ownCost(now, colour) + reach - before.best;
  lowerEntry(now, colour, entry);
  return entry;
}

// What a sweep of `now` reads: the tables of the column before (RG, GB,
// RB) and the pixel's costs of each component value.
struct SweepInputs {
  const int16_t *rg, *gb, *rb, *er, *eg, *eb;
};
inline SweepInputs sweepInputsOf(const OptimalColumn& before, const OptimalColumn& now) {
  return {before.heldRedGreen.data(),
          before.heldGreenBlue.data(),
          before.heldRedBlue.data(),
          now.cost[0],
          now.cost[1],
          now.cost[2]};
}

}  // namespace

// The readable reference: the plain sweep, which the kernels below must
// match entry for entry.

void startRow(OptimalColumn& first) {
  first.heldRedGreen.fill(kUnreachableCost);
  first.heldGreenBlue.fill(kUnreachableCost);
  first.heldRedBlue.fill(kUnreachableCost);
  int32_t best = kInfiniteCost;
  auto reach = [&](int colour) {
    lowerEntry(first, colour, ownCost(first, colour));
    best = std::min(best, ownCost(first, colour));
  };
  for (const HamColour& s : kBaseColourTable) reach(colourIndex(s));
  // One component changed from the black held before the row.
  for (int v = 1; v < 16; ++v) {
    reach(v << 8);
    reach(v << 4);
    reach(v);
  }
  first.best = static_cast<int16_t>(best);
}

// One step of the sweep, the rule every kernel below computes. With E_r,
// E_g and E_b the pixel's costs of each component value, L_r, L_g and L_b
// their least, B the best cost before, and RG, GB and RB the tables before,
// the new entry of the pair held red a and green c is
//
//   RG'[a][c] = E_r[a] + E_g[c] - B + min( RG[a][c] + L_b,             blue changed
//                                          min_b E_b[b] + RB[a][b],     green changed: rgByGreen[a]
//                                          min_b E_b[b] + GB[c][b] )    red changed: rgByRed[c]
//
// and GB' and RB' the same with the components turned round (WaysIn names
// all six ways in). Then each base colour's entries are lowered to its own
// cost less B (a base colour is reached from the best colour before), the
// favoured colour's by its bonus, and the least entry is the new best.
void sweepColumn(const OptimalColumn& before, OptimalColumn& now) {
  int32_t er[16], eg[16], eb[16];
  for (int v = 0; v < 16; ++v) {
    er[v] = now.cost[0][v];
    eg[v] = now.cost[1][v];
    eb[v] = now.cost[2][v];
  }
  const int32_t leastRed = *std::min_element(er, er + 16);
  const int32_t leastGreen = *std::min_element(eg, eg + 16);
  const int32_t leastBlue = *std::min_element(eb, eb + 16);
  auto rg = [&](int r, int g) { return widen(before.heldRedGreen[r * 16 + g]); };
  auto gb = [&](int g, int b) { return widen(before.heldGreenBlue[g * 16 + b]); };
  auto rb = [&](int r, int b) { return widen(before.heldRedBlue[r * 16 + b]); };
  WaysIn<int32_t> ways;
  for (int k = 0; k < 16; ++k) {
    ways.rgByRed[k] = ways.rgByGreen[k] = ways.gbByGreen[k] = ways.gbByBlue[k] = ways.rbByRed[k] = ways.rbByBlue[k] =
        kInfiniteCost;
    for (int v = 0; v < 16; ++v) {
      ways.rgByRed[k] = std::min(ways.rgByRed[k], eb[v] + gb(k, v));      // green k, blue v
      ways.rgByGreen[k] = std::min(ways.rgByGreen[k], eb[v] + rb(k, v));  // red k, blue v
      ways.gbByGreen[k] = std::min(ways.gbByGreen[k], er[v] + rb(v, k));  // red v, blue k
      ways.gbByBlue[k] = std::min(ways.gbByBlue[k], er[v] + rg(v, k));    // red v, green k
      ways.rbByRed[k] = std::min(ways.rbByRed[k], eg[v] + gb(v, k));      // green v, blue k
      ways.rbByBlue[k] = std::min(ways.rbByBlue[k], eg[v] + rg(k, v));    // red k, green v
    }
  }
  for (int a = 0; a < 16; ++a)
    for (int c = 0; c < 16; ++c) {
      // Each held pair (row a, lane c) kept by a change of the free
      // component, or reached by a change of one of the pair; less the best
      // cost before.
      now.heldRedGreen[a * 16 + c] =
          narrow(er[a] + eg[c] + std::min({rg(a, c) + leastBlue, ways.rgByGreen[a], ways.rgByRed[c]}) - before.best);
      now.heldGreenBlue[a * 16 + c] =
          narrow(eg[a] + eb[c] + std::min({gb(a, c) + leastRed, ways.gbByBlue[a], ways.gbByGreen[c]}) - before.best);
      now.heldRedBlue[a * 16 + c] =
          narrow(er[a] + eb[c] + std::min({rb(a, c) + leastGreen, ways.rbByBlue[a], ways.rbByRed[c]}) - before.best);
    }
  // A base colour is reachable from the best colour before, whatever it is.
  for (const HamColour& s : kBaseColourTable) {
    const int colour = colourIndex(s);
    lowerEntry(now, colour, now.cost[0][s.red] + now.cost[1][s.green] + now.cost[2][s.blue]);
  }
  lowerFavoured(before, now);
  now.best = *std::min_element(now.heldRedGreen.begin(), now.heldRedGreen.end());
}
#endif  // AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Without a vector unit the row encoder takes the plain sweepColumn()
// (availableVectorTargets() is empty), so this is never dispatched to; it
// is here because every target compiled must have each function exported.
void SweepColumns(OptimalColumn* columns, int count) {
  for (int x = 1; x < count; ++x) sweepColumn(columns[x - 1], columns[x]);
}
#else
// out[a] = min over c of add[c] + table[a * 16 + c], for the 16 rows a of
// a table: the least cost of a pair of components over the third, where the
// third runs along a table row. Each row is summed into one vector, then
// the vectors are folded until each 128-bit block holds the leasts of eight
// rows, in row order; with 16 lanes the two blocks, which saw different
// halves of the same rows, are folded last. Sums saturate, so an
// unreachable entry stays unreachable.
template <class D>
AVI2TESSRA_UNCHECKED_KERNEL void StoreRowLeasts(D d, const int16_t* table, const int16_t* add, int16_t* out) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  using V = decltype(hn::Zero(d));
  V rows[16];
  for (int a = 0; a < 16; ++a) {
    rows[a] = hn::SaturatedAdd(hn::Load(d, table + a * 16), hn::Load(d, add));
    for (int c = lanes; c < 16; c += lanes) {
      rows[a] = hn::Min(rows[a], hn::SaturatedAdd(hn::Load(d, table + a * 16 + c), hn::Load(d, add + c)));
    }
  }
  for (int k = 0; k < 8; ++k) rows[k] = FoldInterleaved<int16_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int k = 0; k < 4; ++k) rows[k] = FoldInterleaved<int32_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int k = 0; k < 2; ++k) rows[k] = FoldInterleaved<int64_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int j = 0; j < 2; ++j) {
    if (lanes == 16) {
      const hn::Half<D> half;
      hn::Store(hn::Min(hn::LowerHalf(half, rows[j]), hn::UpperHalf(half, rows[j])), half, out + 8 * j);
    } else {
      hn::Store(rows[j], d, out + 8 * j);
    }
  }
}

// out[c] = min over a of add[a] + table[a * 16 + c]: the least down each
// table column, whole vectors at a time.
template <class D>
AVI2TESSRA_UNCHECKED_KERNEL void StoreColumnLeasts(D d, const int16_t* table, const int16_t* add, int16_t* out) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  for (int c = 0; c < 16; c += lanes) {
    auto least = hn::SaturatedAdd(hn::Set(d, add[0]), hn::Load(d, table + c));
    for (int a = 1; a < 16; ++a) {
      least = hn::Min(least, hn::SaturatedAdd(hn::Set(d, add[a]), hn::Load(d, table + a * 16 + c)));
    }
    hn::Store(least, d, out + c);
  }
}

// What one step of a sweep needs for the entries it makes, as vectors over
// the lanes it covers: each held pair's own pixel cost less the best before,
// its two ways in (WaysIn), those along the lanes with the base colours of
// the step's rows taken in, and what keeping the pair costs (the free
// component changed at its least).
template <class V>
struct StepParts {
  V ownRg, ownGb, ownRb;
  V rgByGreen, gbByBlue, rbByBlue;  // along the rows
  V rgByRed, gbByGreen, rbByRed;    // along the lanes, base colours in
  V keepRg, keepGb, keepRb;
};

// A new table entry: a held pair's own cost plus its least way in, where it
// is kept (entry before plus `keep`) or reached by a change of one of the
// pair. Only when `kMaybeUnreachable` can the way in be unreachable, and
// the entry is then kept so.
template <bool kMaybeUnreachable, class V>
HWY_INLINE V NewEntry(V own, V before, V keep, V byRow, V byLane, V unreachable) {
  const V wayIn = hn::Min(hn::SaturatedAdd(before, keep), hn::Min(byRow, byLane));
  const V sum = hn::Add(own, wayIn);
  if constexpr (!kMaybeUnreachable) return sum;
  return hn::IfThenElse(hn::Eq(wayIn, unreachable), unreachable, sum);
}

// The three tables' new entries from `at` on, one vector each; returns the
// new RG entries, whose least is the column's best.
template <bool kMaybeUnreachable, class D, class V>
HWY_INLINE V StoreNewEntries(D d, const SweepInputs& in, OptimalColumn& now, int at, const StepParts<V>& p,
                             V unreachable) {
  const V rg =
      NewEntry<kMaybeUnreachable>(p.ownRg, hn::Load(d, in.rg + at), p.keepRg, p.rgByGreen, p.rgByRed, unreachable);
  const V gb =
      NewEntry<kMaybeUnreachable>(p.ownGb, hn::Load(d, in.gb + at), p.keepGb, p.gbByBlue, p.gbByGreen, unreachable);
  const V rb =
      NewEntry<kMaybeUnreachable>(p.ownRb, hn::Load(d, in.rb + at), p.keepRb, p.rbByBlue, p.rbByRed, unreachable);
  hn::Store(rg, d, now.heldRedGreen.data() + at);
  hn::Store(gb, d, now.heldGreenBlue.data() + at);
  hn::Store(rb, d, now.heldRedBlue.data() + at);
  return rg;
}

// The step parts that stay the same for the whole column.
template <class D, class V = decltype(hn::Zero(D()))>
HWY_INLINE StepParts<V> ColumnParts(D d, const OptimalColumn& now) {
  StepParts<V> p;
  p.keepRg = hn::Set(d, now.least[2]);
  p.keepGb = hn::Set(d, now.least[0]);
  p.keepRb = hn::Set(d, now.least[1]);
  return p;
}

// sweepColumn()'s step on vectors. With rows a and lanes c, the tables before are
// RG[r][g], GB[g][b] and RB[r][b]. A table row of 16 costs is one vector of
// 16 lanes, or two. Only when `kMaybeUnreachable` may `before` have
// unreachable colours (it is column 0 or 1 of a row): the saturating sums
// keep them unreachable up to the last step, which then has to keep them so
// too.
template <bool kMaybeUnreachable>
AVI2TESSRA_UNCHECKED_KERNEL HWY_NOINLINE void SweepColumn(const OptimalColumn& before, OptimalColumn& now) {
  const hn::CappedTag<int16_t, 16> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const SweepInputs in = sweepInputsOf(before, now);
  WaysIn<int16_t> ways;
  StoreRowLeasts(d, in.gb, in.eb, ways.rgByRed);
  StoreRowLeasts(d, in.rb, in.eb, ways.rgByGreen);
  StoreColumnLeasts(d, in.rb, in.er, ways.gbByGreen);
  StoreColumnLeasts(d, in.rg, in.er, ways.gbByBlue);
  StoreColumnLeasts(d, in.gb, in.eg, ways.rbByRed);
  StoreRowLeasts(d, in.rg, in.eg, ways.rbByBlue);

  // A base colour is reached from the best colour before. Its components
  // are all 0 or 10 (dark) or all 5 or 15 (bright), so the held pairs of
  // base colours are those of one kind, with the free component the
  // cheaper of that kind's two values: in a row of that kind, at the lanes
  // of that kind. They are taken into the way in along the lanes, one copy
  // a kind of row, so that the steps below take them with no work of their
  // own.
  alignas(64) int16_t alongLanes[3][3][16];  // [free component][row kind][c]
  // By the free component: the GB, RB and RG tables' ways in along the lanes.
  const int16_t* const laneWayIn[3] = {ways.gbByGreen, ways.rbByRed, ways.rgByRed};
  const auto unreachable = hn::Set(d, kUnreachableCost);
  for (int free = 0; free < 3; ++free) {
    const auto dark = hn::Set(d, static_cast<int16_t>(before.best + now.leastDark[free]));
    const auto bright = hn::Set(d, static_cast<int16_t>(before.best + now.leastBright[free]));
    for (int c = 0; c < 16; c += lanes) {
      const auto kinds = hn::Load(d, kBaseKind + c);
      const auto wayIn = hn::Load(d, laneWayIn[free] + c);
      hn::Store(wayIn, d, alongLanes[free][0] + c);
      hn::Store(hn::Min(wayIn, hn::IfThenElse(hn::Eq(kinds, hn::Set(d, kDark)), dark, unreachable)), d,
                alongLanes[free][kDark] + c);
      hn::Store(hn::Min(wayIn, hn::IfThenElse(hn::Eq(kinds, hn::Set(d, kBright)), bright, unreachable)), d,
                alongLanes[free][kBright] + c);
    }
  }

  // (Values that depend on the row are broadcast from memory, then less the
  // best: moving a value from a general register into a vector is slow on
  // some processors.)
  const auto best = hn::Set(d, before.best);
  auto parts = ColumnParts(d, now);
  auto least = unreachable;
  for (int a = 0; a < 16; ++a) {
    const auto redA = hn::Sub(hn::Set(d, in.er[a]), best);
    const auto greenA = hn::Sub(hn::Set(d, in.eg[a]), best);
    parts.rgByGreen = hn::Set(d, ways.rgByGreen[a]);
    parts.gbByBlue = hn::Set(d, ways.gbByBlue[a]);
    parts.rbByBlue = hn::Set(d, ways.rbByBlue[a]);
    const int kind = kBaseKind[a];
    for (int c = 0; c < 16; c += lanes) {
      const auto greenC = hn::Load(d, in.eg + c), blueC = hn::Load(d, in.eb + c);
      parts.ownRg = hn::Add(redA, greenC);
      parts.ownGb = hn::Add(greenA, blueC);
      parts.ownRb = hn::Add(redA, blueC);
      parts.rgByRed = hn::Load(d, alongLanes[2][kind] + c);
      parts.gbByGreen = hn::Load(d, alongLanes[0][kind] + c);
      parts.rbByRed = hn::Load(d, alongLanes[1][kind] + c);
      least = hn::Min(least, StoreNewEntries<kMaybeUnreachable>(d, in, now, a * 16 + c, parts, unreachable));
    }
  }
  now.best = static_cast<int16_t>(std::min<int32_t>(hn::GetLane(hn::MinOfLanes(d, least)), lowerFavoured(before, now)));
}

#if AVI2TESSRA_WIDE_SWEEP
// The same sweep with two table rows to a 512-bit vector (LaneFolds-inl.h
// says how they lie).
using Wide = hn::Full512<int16_t>;
using WideVector = hn::Vec512<int16_t>;

// The least lane of `v`, whose lanes are all 0 or more: the halves folded
// down to eight lanes, then the processor's own least of eight words.
HWY_INLINE int16_t LeastLane(WideVector v) {
  const __m256i quarter = _mm256_min_epi16(_mm512_castsi512_si256(v.raw), _mm512_extracti64x4_epi64(v.raw, 1));
  const __m128i eighth = _mm_min_epi16(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
  return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(eighth)) & 0xFFFF);
}

// StoreRowLeasts() on two rows a vector: eight vectors of two rows are
// folded into one of 16 rows of two, then into itself.
AVI2TESSRA_UNCHECKED_KERNEL HWY_INLINE void StoreRowLeastsWide(const int16_t* table, WideVector add, int16_t* out) {
  const Wide d;
  WideVector rows[8];
  for (int k = 0; k < 8; ++k) rows[k] = hn::SaturatedAdd(hn::Load(d, table + 32 * k), add);
  for (int count = 8; count > 1; count /= 2) {
    for (int k = 0; k < count / 2; ++k) {
      rows[k] =
          hn::Min(hn::ConcatEven(d, rows[2 * k + 1], rows[2 * k]), hn::ConcatOdd(d, rows[2 * k + 1], rows[2 * k]));
    }
  }
  const auto last = hn::Min(hn::ConcatEven(d, rows[0], rows[0]), hn::ConcatOdd(d, rows[0], rows[0]));
  hn::Store(hn::LowerHalf(last), hn::Full256<int16_t>(), out);
}

// StoreColumnLeasts() on two rows a vector.
AVI2TESSRA_UNCHECKED_KERNEL HWY_INLINE void StoreColumnLeastsWide(const int16_t* table, WideVector add, int16_t* out) {
  const Wide d;
  auto least = hn::SaturatedAdd(RowPair(add, 0), hn::Load(d, table));
  for (int k = 1; k < 8; ++k)
    least = hn::Min(least, hn::SaturatedAdd(RowPair(add, 2 * k), hn::Load(d, table + 32 * k)));
  const hn::Full256<int16_t> half;
  hn::Store(hn::Min(hn::LowerHalf(half, least), hn::UpperHalf(half, least)), half, out);
}

template <bool kMaybeUnreachable>
AVI2TESSRA_UNCHECKED_KERNEL HWY_NOINLINE void SweepColumnWide(const OptimalColumn& before, OptimalColumn& now) {
  const Wide d;
  const SweepInputs in = sweepInputsOf(before, now);
  const auto redSpread = InLowHalf(in.er), greenSpread = InLowHalf(in.eg);
  const auto greenTwice = BothHalves(in.eg), blueTwice = BothHalves(in.eb);
  WaysIn<int16_t> ways;
  StoreRowLeastsWide(in.gb, blueTwice, ways.rgByRed);
  StoreRowLeastsWide(in.rb, blueTwice, ways.rgByGreen);
  StoreColumnLeastsWide(in.rb, redSpread, ways.gbByGreen);
  StoreColumnLeastsWide(in.rg, redSpread, ways.gbByBlue);
  StoreColumnLeastsWide(in.gb, greenSpread, ways.rbByRed);
  StoreRowLeastsWide(in.rg, greenTwice, ways.rbByBlue);

  // Base colours as in SweepColumn(), by the kind of the pair of rows
  // (kPairKind).
  const auto unreachable = hn::Set(d, kUnreachableCost);
  WideVector base[3][3];  // [free component][pair kind]
  const hn::Full256<int16_t> half;
  const auto kinds = hn::Load(half, kBaseKind);
  const auto none = hn::Set(half, kUnreachableCost);
  for (int free = 0; free < 3; ++free) {
    const auto dark = hn::Set(half, static_cast<int16_t>(before.best + now.leastDark[free]));
    const auto bright = hn::Set(half, static_cast<int16_t>(before.best + now.leastBright[free]));
    const auto darkRow = hn::IfThenElse(hn::Eq(kinds, hn::Set(half, kDark)), dark, none);
    const auto brightRow = hn::IfThenElse(hn::Eq(kinds, hn::Set(half, kBright)), bright, none);
    base[free][0] = unreachable;
    base[free][1] = hn::Combine(d, none, darkRow);
    base[free][2] = hn::Combine(d, brightRow, none);
  }

  const auto best = hn::Set(d, before.best);
  const auto rgByRed = BothHalves(ways.rgByRed), gbByGreen = BothHalves(ways.gbByGreen),
             rbByRed = BothHalves(ways.rbByRed);
  const auto rgByGreen = InLowHalf(ways.rgByGreen), gbByBlue = InLowHalf(ways.gbByBlue),
             rbByBlue = InLowHalf(ways.rbByBlue);
  auto parts = ColumnParts(d, now);
  auto least = unreachable;
  for (int k = 0; k < 8; ++k) {
    const int a = 2 * k;
    const auto redA = hn::Sub(RowPair(redSpread, a), best);
    const auto greenA = hn::Sub(RowPair(greenSpread, a), best);
    parts.ownRg = hn::Add(redA, greenTwice);
    parts.ownGb = hn::Add(greenA, blueTwice);
    parts.ownRb = hn::Add(redA, blueTwice);
    parts.rgByGreen = RowPair(rgByGreen, a);
    parts.gbByBlue = RowPair(gbByBlue, a);
    parts.rbByBlue = RowPair(rbByBlue, a);
    const int kind = kPairKind[k];
    parts.rgByRed = hn::Min(base[2][kind], rgByRed);
    parts.gbByGreen = hn::Min(base[0][kind], gbByGreen);
    parts.rbByRed = hn::Min(base[1][kind], rbByRed);
    least = hn::Min(least, StoreNewEntries<kMaybeUnreachable>(d, in, now, 32 * k, parts, unreachable));
  }
  // Every entry is 0 or more: no way in costs less than the best before.
  now.best = static_cast<int16_t>(std::min<int32_t>(LeastLane(least), lowerFavoured(before, now)));
}
#endif

// Sweeps columns[1] to columns[count - 1] of a row.
AVI2TESSRA_UNCHECKED_KERNEL void SweepColumns(OptimalColumn* columns, int count) {
  // After columns 0 and 1 some colours are still unreachable.
  const int early = std::min(count, 3);
#if AVI2TESSRA_WIDE_SWEEP
  for (int x = 1; x < early; ++x) SweepColumnWide<true>(columns[x - 1], columns[x]);
  for (int x = early; x < count; ++x) SweepColumnWide<false>(columns[x - 1], columns[x]);
#else
  for (int x = 1; x < early; ++x) SweepColumn<true>(columns[x - 1], columns[x]);
  for (int x = early; x < count; ++x) SweepColumn<false>(columns[x - 1], columns[x]);
#endif
}

#endif  // HWY_TARGET == HWY_SCALAR

// The index of the first true lane of `eq`, or -1. On AVX2 it is found from
// the mask's bytes: the mask of 16-bit lanes is packed with PEXT there,
// which some processors run in microcode at a hundred cycles and more.
template <class D, class M>
HWY_INLINE intptr_t FirstTrueLane(D d, M eq) {
#if HWY_TARGET == HWY_AVX2
  const hn::Repartition<uint8_t, D> bytes;
  const intptr_t byte = hn::FindFirstTrue(bytes, hn::MaskFromVec(hn::BitCast(bytes, hn::VecFromMask(d, eq))));
  return byte < 0 ? -1 : byte / 2;
#else
  return hn::FindFirstTrue(d, eq);
#endif
}

// The first of the 16 held colours along component `free` through
// `colour` whose cost after `now` is `cost`; -1 when none. A colour's cost
// is counted as the sweep counts it: its pixel cost (favour included) and
// its least way in, less the best cost before. Two of the three tables
// before run along `free` (one of them down a column, copied out first);
// the third holds one entry for all 16.
AVI2TESSRA_UNCHECKED_KERNEL int FirstValueWithCost(const OptimalColumn& before, const OptimalColumn& now, int colour,
                                                   int free, int32_t cost) {
  const hn::CappedTag<int16_t, 16> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  const auto [rg, gb, rb, er, eg, eb] = sweepInputsOf(before, now);
  alignas(64) int16_t down1[16], down2[16];
  const int16_t* along1 = down1;
  const int16_t* along2 = down2;
  int16_t fixed = 0;
  int kept1 = 0, kept2 = 0;  // the values of the two kept components
  int keptCost = 0;
  switch (free) {
    case 0:  // (v, g, b)
      for (int v = 0; v < 16; ++v) {
        down1[v] = rg[v * 16 + g];
        down2[v] = rb[v * 16 + b];
      }
      fixed = gb[g * 16 + b];
      kept1 = g, kept2 = b;
      keptCost = eg[g] + eb[b];
      break;
    case 1:  // (r, v, b)
      along1 = rg + r * 16;
      for (int v = 0; v < 16; ++v) down2[v] = gb[v * 16 + b];
      fixed = rb[r * 16 + b];
      kept1 = r, kept2 = b;
      keptCost = er[r] + eb[b];
      break;
    default:  // (r, g, v)
      along1 = gb + g * 16;
      along2 = rb + r * 16;
      fixed = rg[r * 16 + g];
      kept1 = r, kept2 = g;
      keptCost = er[r] + eg[g];
      break;
  }
  // Base colours on this line: those whose free value is of the kept
  // values' kind, when both kept values are of one kind.
  const int16_t baseKind = kBaseKind[kept1] != 0 && kBaseKind[kept1] == kBaseKind[kept2] ? kBaseKind[kept1] : -1;
  // The favoured colour, when it is on this line, costs its bonus less.
  const int shift = 8 - 4 * free;
  const int favouredValue = now.favoured >= 0 && (now.favoured & ~(15 << shift)) == (colour & ~(15 << shift))
                                ? (now.favoured >> shift) & 15
                                : -1;
  const auto lessBest = hn::Set(d, static_cast<int16_t>(keptCost - before.best));
  const auto wanted = hn::Set(d, static_cast<int16_t>(cost));
  for (int c = 0; c < 16; c += lanes) {
    auto reach = hn::Min(hn::Min(hn::Load(d, along1 + c), hn::Load(d, along2 + c)), hn::Set(d, fixed));
    reach = hn::IfThenElse(hn::Eq(hn::Load(d, kBaseKind + c), hn::Set(d, baseKind)),
                           hn::Min(reach, hn::Set(d, before.best)), reach);
    auto total = hn::Add(hn::Add(hn::Load(d, now.cost[free] + c), lessBest), reach);
    if (favouredValue >= c && favouredValue < c + lanes) {
      const auto favouredLane = hn::Eq(hn::Iota(d, c), hn::Set(d, static_cast<int16_t>(favouredValue)));
      total = hn::IfThenElse(favouredLane, hn::Sub(total, hn::Set(d, now.favourBonus)), total);
    }
    const intptr_t at = FirstTrueLane(d, hn::Eq(total, wanted));
    if (at >= 0) return c + static_cast<int>(at);
  }
  return -1;
}

// The first index of `value` in the 256 entries of `table`, or -1.
AVI2TESSRA_UNCHECKED_KERNEL int FirstIndexOf(const int16_t* table, int16_t value) {
  const hn::CappedTag<int16_t, 16> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto wanted = hn::Set(d, value);
  for (int i = 0; i < 256; i += lanes) {
    const intptr_t at = FirstTrueLane(d, hn::Eq(hn::Load(d, table + i), wanted));
    if (at >= 0) return i + static_cast<int>(at);
  }
  return -1;
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace avi2tessra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace avi2tessra {
HWY_EXPORT(SweepColumns);
HWY_EXPORT(FirstValueWithCost);
HWY_EXPORT(FirstIndexOf);
}  // namespace avi2tessra

void sweepColumnsWithVectors(OptimalColumn* columns, int count) {
  HWY_DYNAMIC_DISPATCH(avi2tessra::SweepColumns)(columns, count);
}

int firstValueWithCost(const OptimalColumn& before, const OptimalColumn& now, int colour, int free, int32_t cost) {
  return HWY_DYNAMIC_DISPATCH(avi2tessra::FirstValueWithCost)(before, now, colour, free, cost);
}

int firstIndexOf(const CostTable& table, int16_t value) {
  return HWY_DYNAMIC_DISPATCH(avi2tessra::FirstIndexOf)(table.data(), value);
}
#endif  // HWY_ONCE
