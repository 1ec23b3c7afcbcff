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
// sweep, which the sanitizers do see. (What a kernel inlines would still
// mark the ends of its scopes on the kernel's stack, never cleared: the
// build leaves scope checks out of this file.)
#define AVI2TESSRA_UNCHECKED_KERNEL __attribute__((no_sanitize("address")))

// Which component values base colours use: 1 dark (0, 10), 2 bright (5, 15),
// 0 none.
alignas(64) constexpr int16_t kBaseKind[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};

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
#endif  // AVI2TESSRA_HAM_OPTIMALCOLUMNS_ONCE_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Two vectors folded into one, within each 128-bit block: the lower and
// upper halves of both interleaved in units of `Unit`, then the two
// interleavings' least taken. Units of 16, 32 and 64 bits in turn fold 16
// vectors of one table row each into two of eight rows each, every lane
// the least of its row over the lanes of its block. Nothing crosses a
// block, which costs several times more on some processors.
#if HWY_TARGET != HWY_SCALAR
template <class Unit, class D, class V>
HWY_INLINE V FoldInterleaved(D d, V a, V b) {
  const hn::Repartition<Unit, D> units;
  const auto lower = hn::InterleaveLower(units, hn::BitCast(units, a), hn::BitCast(units, b));
  const auto upper = hn::InterleaveUpper(units, hn::BitCast(units, a), hn::BitCast(units, b));
  return hn::Min(hn::BitCast(d, lower), hn::BitCast(d, upper));
}
#endif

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
#if HWY_TARGET == HWY_SCALAR
  for (int a = 0; a < 16; ++a) {
    int32_t least = kUnreachableCost;
    for (int c = 0; c < 16; ++c) least = std::min<int32_t>(least, add[c] + table[a * 16 + c]);
    out[a] = static_cast<int16_t>(least);
  }
  (void)d;
  (void)lanes;
#else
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
#endif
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

// The least cost of reaching a held pair: kept, with the free component
// changed at `keep`; or a change of one of the pair (`intoA` along the
// table's rows, `intoC` along its lanes, base colours included).
template <class V>
HWY_INLINE V LeastWayIn(V kept, V keep, V intoA, V intoC) {
  return hn::Min(hn::SaturatedAdd(kept, keep), hn::Min(intoA, intoC));
}

// A new table entry: a held pair's own cost plus its least way in. Only when
// `kMaybeUnreachable` can the way in be unreachable, and the entry is then
// kept so.
template <bool kMaybeUnreachable, class V>
HWY_INLINE V NewEntry(V own, V wayIn, V unreachable) {
  const V sum = hn::Add(own, wayIn);
  if constexpr (!kMaybeUnreachable) return sum;
  return hn::IfThenElse(hn::Eq(wayIn, unreachable), unreachable, sum);
}

// Sweeps `now` from `before`. With rows a and lanes c, the tables before are
// RG[r][g], GB[g][b] and RB[r][b]. A table row of 16 costs is one vector of
// 16 lanes, or two. Only when `kMaybeUnreachable` may `before` have
// unreachable colours (it is column 0 or 1 of a row): the saturating sums
// keep them unreachable up to the last step, which then has to keep them so
// too.
template <bool kMaybeUnreachable>
AVI2TESSRA_UNCHECKED_KERNEL HWY_NOINLINE void SweepColumn(const OptimalColumn& before, OptimalColumn& now) {
  const hn::CappedTag<int16_t, 16> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto [rg, gb, rb, er, eg, eb] = sweepInputsOf(before, now);

  // The best cost of a pair of components held after a change of the
  // third, from any colour that held the pair: red r and green g held
  // after blue changed to b: min over b of eb[b] + GB[g][b] (x1[g]); and
  // so on.
  alignas(64) int16_t x1[16], x2[16], y1[16], y2[16], z1[16], z2[16];
  StoreRowLeasts(d, gb, eb, x1);     // [green]: red changed
  StoreRowLeasts(d, rb, eb, x2);     // [red]: green changed
  StoreColumnLeasts(d, rg, er, y1);  // [green]: blue changed, red now any
  StoreColumnLeasts(d, rb, er, y2);  // [blue]: green changed
  StoreRowLeasts(d, rg, eg, z1);     // [red]: blue changed, green now any
  StoreColumnLeasts(d, gb, eg, z2);  // [blue]: red changed
  const int16_t leastRed = now.least[0], leastGreen = now.least[1], leastBlue = now.least[2];
  // A base colour is reached from the best colour before. Its components
  // are all 0 or 10 (dark) or all 5 or 15 (bright), so the held pairs of
  // base colours are those of one kind, with the free component the
  // cheaper of that kind's two values: in a row of that kind, at the lanes
  // of that kind. They are taken into the way in that runs along the lanes
  // (y2, z2 or x1 by the free component), one copy a kind of row, so that
  // the sweep below takes them with no work of its own.
  alignas(64) int16_t alongLanes[3][3][16];  // [free][row kind][c]
  const int16_t* const laneWayIn[3] = {y2, z2, x1};
  const auto unreachable = hn::Set(d, kUnreachableCost);
  for (int free = 0; free < 3; ++free) {
    const auto dark = static_cast<int16_t>(before.best + now.leastDark[free]);
    const auto bright = static_cast<int16_t>(before.best + now.leastBright[free]);
    for (int c = 0; c < 16; c += lanes) {
      const auto kinds = hn::Load(d, kBaseKind + c);
      const auto wayIn = hn::Load(d, laneWayIn[free] + c);
      hn::Store(wayIn, d, alongLanes[free][0] + c);
      hn::Store(hn::Min(wayIn, hn::IfThenElse(hn::Eq(kinds, hn::Set(d, int16_t{1})), hn::Set(d, dark), unreachable)), d,
                alongLanes[free][1] + c);
      hn::Store(hn::Min(wayIn, hn::IfThenElse(hn::Eq(kinds, hn::Set(d, int16_t{2})), hn::Set(d, bright), unreachable)),
                d, alongLanes[free][2] + c);
    }
  }

  // Each held pair, by the least way in, less the best cost before.
  // (Broadcast from memory, then less the best: moving a value from a
  // general register into a vector is slow on some processors.)
  const auto best = hn::Set(d, before.best);
  auto least = unreachable;
  for (int a = 0; a < 16; ++a) {
    const auto redA = hn::Sub(hn::Set(d, er[a]), best);
    const auto greenA = hn::Sub(hn::Set(d, eg[a]), best);
    const auto x2A = hn::Set(d, x2[a]), y1A = hn::Set(d, y1[a]), z1A = hn::Set(d, z1[a]);
    const int kind = kBaseKind[a];
    for (int c = 0; c < 16; c += lanes) {
      const int at = a * 16 + c;
      const auto greenC = hn::Load(d, eg + c), blueC = hn::Load(d, eb + c);
      const auto newRg = NewEntry<kMaybeUnreachable>(
          hn::Add(redA, greenC),
          LeastWayIn(hn::Load(d, rg + at), hn::Set(d, leastBlue), x2A, hn::Load(d, alongLanes[2][kind] + c)),
          unreachable);
      const auto newGb = NewEntry<kMaybeUnreachable>(
          hn::Add(greenA, blueC),
          LeastWayIn(hn::Load(d, gb + at), hn::Set(d, leastRed), y1A, hn::Load(d, alongLanes[0][kind] + c)),
          unreachable);
      const auto newRb = NewEntry<kMaybeUnreachable>(
          hn::Add(redA, blueC),
          LeastWayIn(hn::Load(d, rb + at), hn::Set(d, leastGreen), z1A, hn::Load(d, alongLanes[1][kind] + c)),
          unreachable);
      hn::Store(newRg, d, now.heldRedGreen.data() + at);
      hn::Store(newGb, d, now.heldGreenBlue.data() + at);
      hn::Store(newRb, d, now.heldRedBlue.data() + at);
      least = hn::Min(least, newRg);
    }
  }
  now.best = static_cast<int16_t>(std::min<int32_t>(hn::GetLane(hn::MinOfLanes(d, least)), lowerFavoured(before, now)));
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// The same sweep with two table rows to a 512-bit vector: rows a and a + 1
// in lanes 0 to 15 and 16 to 31, as they lie in memory. What depends on the
// row alone is spread over each half by a lane permutation, what depends on
// the lane alone is repeated in both halves.
using Wide = hn::Full512<int16_t>;
using WideVector = hn::Vec512<int16_t>;

// Values 0 to 15 of `values` in both halves.
HWY_INLINE WideVector BothHalves(const int16_t* values) {
  const hn::Full256<int16_t> half;
  const auto v = hn::Load(half, values);
  return hn::Combine(Wide(), v, v);
}

// values[a] in lanes 0 to 15 and values[a + 1] in lanes 16 to 31, from
// `values` held in lanes 0 to 15 of `spread`.
HWY_INLINE WideVector RowPair(WideVector spread, int a) {
  const Wide d;
  const auto index = hn::Add(hn::ShiftRight<4>(hn::Iota(d, 0)), hn::Set(d, static_cast<int16_t>(a)));
  return WideVector{_mm512_permutexvar_epi16(index.raw, spread.raw)};
}

// The least lane of `v`, whose lanes are all 0 or more: the halves folded
// down to eight lanes, then the processor's own least of eight words.
HWY_INLINE int16_t LeastLane(WideVector v) {
  const __m256i quarter = _mm256_min_epi16(_mm512_castsi512_si256(v.raw), _mm512_extracti64x4_epi64(v.raw, 1));
  const __m128i eighth = _mm_min_epi16(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
  return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(eighth)) & 0xFFFF);
}

HWY_INLINE WideVector InLowHalf(const int16_t* values) {
  return hn::ZeroExtendVector(Wide(), hn::Load(hn::Full256<int16_t>(), values));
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
  const auto [rg, gb, rb, er, eg, eb] = sweepInputsOf(before, now);
  const auto redSpread = InLowHalf(er), greenSpread = InLowHalf(eg), blueSpread = InLowHalf(eb);
  const auto redTwice = BothHalves(er), greenTwice = BothHalves(eg), blueTwice = BothHalves(eb);

  alignas(64) int16_t x1[16], x2[16], y1[16], y2[16], z1[16], z2[16];
  StoreRowLeastsWide(gb, blueTwice, x1);
  StoreRowLeastsWide(rb, blueTwice, x2);
  StoreColumnLeastsWide(rg, redSpread, y1);
  StoreColumnLeastsWide(rb, redSpread, y2);
  StoreRowLeastsWide(rg, greenTwice, z1);
  StoreColumnLeastsWide(gb, greenSpread, z2);
  const int16_t leastRed = now.least[0], leastGreen = now.least[1], leastBlue = now.least[2];

  // Base colours as in SweepColumn(); the kinds of rows a and a + 1 are
  // (dark, none), (none, none) or (none, bright).
  const auto unreachable = hn::Set(d, kUnreachableCost);
  WideVector base[3][3];  // [free][0 none, 1 dark-none, 2 none-bright]
  const hn::Full256<int16_t> half;
  const auto kinds = hn::Load(half, kBaseKind);
  const auto none = hn::Set(half, kUnreachableCost);
  for (int free = 0; free < 3; ++free) {
    const auto dark = static_cast<int16_t>(before.best + now.leastDark[free]);
    const auto bright = static_cast<int16_t>(before.best + now.leastBright[free]);
    const auto darkRow = hn::IfThenElse(hn::Eq(kinds, hn::Set(half, int16_t{1})), hn::Set(half, dark), none);
    const auto brightRow = hn::IfThenElse(hn::Eq(kinds, hn::Set(half, int16_t{2})), hn::Set(half, bright), none);
    base[free][0] = unreachable;
    base[free][1] = hn::Combine(d, none, darkRow);
    base[free][2] = hn::Combine(d, brightRow, none);
  }
  constexpr int kPairKind[8] = {1, 0, 2, 0, 0, 1, 0, 2};

  const auto best = hn::Set(d, before.best);
  const auto x1C = BothHalves(x1), y2C = BothHalves(y2), z2C = BothHalves(z2);
  const auto x2Spread = InLowHalf(x2), y1Spread = InLowHalf(y1), z1Spread = InLowHalf(z1);
  auto least = unreachable;
  for (int k = 0; k < 8; ++k) {
    const int a = 2 * k, at = 32 * k;
    const auto redA = hn::Sub(RowPair(redSpread, a), best);
    const auto greenA = hn::Sub(RowPair(greenSpread, a), best);
    const int kind = kPairKind[k];
    const auto newRg = NewEntry<kMaybeUnreachable>(
        hn::Add(redA, greenTwice),
        LeastWayIn(hn::Load(d, rg + at), hn::Set(d, leastBlue), RowPair(x2Spread, a), hn::Min(base[2][kind], x1C)),
        unreachable);
    const auto newGb = NewEntry<kMaybeUnreachable>(
        hn::Add(greenA, blueTwice),
        LeastWayIn(hn::Load(d, gb + at), hn::Set(d, leastRed), RowPair(y1Spread, a), hn::Min(base[0][kind], y2C)),
        unreachable);
    const auto newRb = NewEntry<kMaybeUnreachable>(
        hn::Add(redA, blueTwice),
        LeastWayIn(hn::Load(d, rb + at), hn::Set(d, leastGreen), RowPair(z1Spread, a), hn::Min(base[1][kind], z2C)),
        unreachable);
    hn::Store(newRg, d, now.heldRedGreen.data() + at);
    hn::Store(newGb, d, now.heldGreenBlue.data() + at);
    hn::Store(newRb, d, now.heldRedBlue.data() + at);
    least = hn::Min(least, newRg);
  }
  // Every entry is 0 or more: no way in costs less than the best before.
  now.best = static_cast<int16_t>(std::min<int32_t>(LeastLane(least), lowerFavoured(before, now)));
}
#endif

// Sweeps columns[1] to columns[count - 1] of a row.
AVI2TESSRA_UNCHECKED_KERNEL void SweepColumns(OptimalColumn* columns, int count) {
  // After columns 0 and 1 some colours are still unreachable.
  const int early = std::min(count, 3);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
  for (int x = 1; x < early; ++x) SweepColumnWide<true>(columns[x - 1], columns[x]);
  for (int x = early; x < count; ++x) SweepColumnWide<false>(columns[x - 1], columns[x]);
#else
  for (int x = 1; x < early; ++x) SweepColumn<true>(columns[x - 1], columns[x]);
  for (int x = early; x < count; ++x) SweepColumn<false>(columns[x - 1], columns[x]);
#endif
}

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

void startRow(OptimalColumn& first) {
  first.heldRedGreen.fill(kUnreachableCost);
  first.heldGreenBlue.fill(kUnreachableCost);
  first.heldRedBlue.fill(kUnreachableCost);
  int32_t best = kInfiniteCost;
  for (const HamColour& s : kBaseColourTable) {
    const int colour = colourIndex(s);
    lowerEntry(first, colour, ownCost(first, colour));
    best = std::min(best, ownCost(first, colour));
  }
  first.best = static_cast<int16_t>(best);
}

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
  // The best cost of reaching a pair of held components by changing the
  // third from any colour that had them: [held value].
  int32_t blueIntoGreen[16], blueIntoRed[16], redIntoGreen[16], redIntoBlue[16], greenIntoRed[16], greenIntoBlue[16];
  for (int a = 0; a < 16; ++a) {
    int32_t x1 = kInfiniteCost, x2 = kInfiniteCost, y1 = kInfiniteCost, y2 = kInfiniteCost, z1 = kInfiniteCost,
            z2 = kInfiniteCost;
    for (int v = 0; v < 16; ++v) {
      x1 = std::min(x1, eb[v] + gb(a, v));  // a = green: red changed, blue now v
      x2 = std::min(x2, eb[v] + rb(a, v));  // a = red: green changed
      y1 = std::min(y1, er[v] + rg(v, a));  // a = green: blue changed, red now v
      y2 = std::min(y2, er[v] + rb(v, a));  // a = blue: green changed
      z1 = std::min(z1, eg[v] + rg(a, v));  // a = red: blue changed, green now v
      z2 = std::min(z2, eg[v] + gb(v, a));  // a = blue: red changed
    }
    blueIntoGreen[a] = x1;
    blueIntoRed[a] = x2;
    redIntoGreen[a] = y1;
    redIntoBlue[a] = y2;
    greenIntoRed[a] = z1;
    greenIntoBlue[a] = z2;
  }
  for (int a = 0; a < 16; ++a)
    for (int c = 0; c < 16; ++c) {
      // Red a and green c held, blue free: kept by a blue change, or reached
      // by a red or a green change with blue already what it is; less the
      // best cost before.
      now.heldRedGreen[a * 16 + c] = narrow(
          er[a] + eg[c] + std::min(rg(a, c) + leastBlue, std::min(blueIntoGreen[c], blueIntoRed[a])) - before.best);
      // Green a and blue c held.
      now.heldGreenBlue[a * 16 + c] = narrow(
          eg[a] + eb[c] + std::min(gb(a, c) + leastRed, std::min(redIntoGreen[a], redIntoBlue[c])) - before.best);
      // Red a and blue c held.
      now.heldRedBlue[a * 16 + c] = narrow(
          er[a] + eb[c] + std::min(rb(a, c) + leastGreen, std::min(greenIntoRed[a], greenIntoBlue[c])) - before.best);
    }
  // A base colour is reachable from the best colour before, whatever it is.
  for (const HamColour& s : kBaseColourTable) {
    const int colour = colourIndex(s);
    lowerEntry(now, colour, now.cost[0][s.red] + now.cost[1][s.green] + now.cost[2][s.blue]);
  }
  lowerFavoured(before, now);
  now.best = *std::min_element(now.heldRedGreen.begin(), now.heldRedGreen.end());
}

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
