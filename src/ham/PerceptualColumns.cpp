// The perceptual row encoder's sweep, compiled once for every vector
// instruction set the build targets (Highway's foreach_target), and
// dispatched to at run time. Every kernel here computes the one step written
// out in PerceptualColumns.h.

#include "ham/PerceptualColumns.h"

#include <algorithm>
#include <climits>

#include "ham/OptimalColumns.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ham/PerceptualColumns.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_ONCE_
#define AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_ONCE_
// As in OptimalColumns.cpp: the kernels' arrays of vectors stay out of
// AddressSanitizer's checks; the tests hold every kernel to the plain sweep.
#define AVI2TESSRA_UNCHECKED_PERCEPTUAL_KERNEL __attribute__((no_sanitize("address")))

namespace {

// The least over the ways into `colour` after `before`, as the step names
// them: a table entry before, or 0 for a base colour.
inline int32_t perceptualWayIn(const PerceptualColumn& before, int colour) {
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  if (baseCodeOf(colour) >= 0) return 0;
  return std::min({before.freeRed[g * 16 + b], before.freeGreen[r * 16 + b], before.freeBlue[r * 16 + g]});
}

// The least N over each free component, before the best is taken off.
struct RawLeasts {
  int32_t red[256], green[256], blue[256];
};

inline void lowerRaw(RawLeasts& raw, int colour, int32_t n) {
  const int r = colour >> 8, g = (colour >> 4) & 15, b = colour & 15;
  raw.red[g * 16 + b] = std::min(raw.red[g * 16 + b], n);
  raw.green[r * 16 + b] = std::min(raw.green[r * 16 + b], n);
  raw.blue[r * 16 + g] = std::min(raw.blue[r * 16 + g], n);
}

// The best and the tables of `now` from its raw leasts.
void finishPlain(const RawLeasts& raw, PerceptualColumn& now) {
  const int32_t best = *std::min_element(raw.blue, raw.blue + 256);
  auto clamp = [best](int32_t n) { return static_cast<uint16_t>(std::min<int32_t>(n - best, kClampedCost)); };
  for (int i = 0; i < 256; ++i) {
    now.freeRed[i] = clamp(raw.red[i]);
    now.freeGreen[i] = clamp(raw.green[i]);
    now.freeBlue[i] = clamp(raw.blue[i]);
  }
  now.best = best;
}

void fillRaw(RawLeasts& raw) {
  std::fill(std::begin(raw.red), std::end(raw.red), INT32_MAX / 2);
  std::fill(std::begin(raw.green), std::end(raw.green), INT32_MAX / 2);
  std::fill(std::begin(raw.blue), std::end(raw.blue), INT32_MAX / 2);
}

}  // namespace

void startPerceptualRow(PerceptualColumn& first) {
  RawLeasts raw;
  fillRaw(raw);
  for (int colour = 0; colour < 4096; ++colour) {
    if (reachableAtRowStart(colour)) lowerRaw(raw, colour, ownCostAt(first, colour));
  }
  finishPlain(raw, first);
}

void sweepPerceptualColumn(const PerceptualColumn& before, PerceptualColumn& now) {
  RawLeasts raw;
  fillRaw(raw);
  for (int colour = 0; colour < 4096; ++colour) {
    lowerRaw(raw, colour, ownCostAt(now, colour) + perceptualWayIn(before, colour));
  }
  finishPlain(raw, now);
}

int32_t heldPerceptualCost(const PerceptualColumn* before, const PerceptualColumn& now, int colour) {
  if (!before && !reachableAtRowStart(colour)) return kClampedCost;
  const int32_t n = ownCostAt(now, colour) + (before ? perceptualWayIn(*before, colour) : 0);
  return std::min<int32_t>(n - now.best, kClampedCost);
}
#endif  // AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_ONCE_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// Never dispatched to (the row encoder takes the plain sweep without a
// vector unit); every target compiled must export each function.
void SweepPerceptualColumns(PerceptualColumn* columns, int count) {
  for (int x = 1; x < count; ++x) sweepPerceptualColumn(columns[x - 1], columns[x]);
}
#else

// Lanes that hold a base colour in a table row (r, g) whose two components
// are both dark (0 or 10) or both bright (5 or 15): 0 there, the largest
// cost elsewhere. [kind][b], kind 1 dark, 2 bright.
alignas(64) constexpr uint16_t kBaseLanes[3][16] = {
    {},
    {0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 0, 65535, 65535, 65535, 65535, 65535},
    {65535, 65535, 65535, 65535, 65535, 0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 0}};
constexpr int kKindOf[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
constexpr int rowKind(int r, int g) { return kKindOf[r] != 0 && kKindOf[r] == kKindOf[g] ? kKindOf[r] : 0; }

// Two vectors folded into one within each 128-bit block: the lower and upper
// halves of both interleaved in units of `Unit`, then their least taken.
template <class Unit, class D, class V>
HWY_INLINE V FoldPair(D d, V a, V b) {
  const hn::Repartition<Unit, D> units;
  const auto lower = hn::InterleaveLower(units, hn::BitCast(units, a), hn::BitCast(units, b));
  const auto upper = hn::InterleaveUpper(units, hn::BitCast(units, a), hn::BitCast(units, b));
  return hn::Min(hn::BitCast(d, lower), hn::BitCast(d, upper));
}

// out[k] = the least lane of rows[k], for 16 vectors of at most 16 lanes:
// folded until each 128-bit block holds the leasts of eight rows in order,
// then, with 16 lanes, the two blocks folded.
template <class D, class V>
HWY_INLINE void StoreLeastLanes(D d, V* rows, uint16_t* out) {
  for (int k = 0; k < 8; ++k) rows[k] = FoldPair<uint16_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int k = 0; k < 4; ++k) rows[k] = FoldPair<uint32_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int k = 0; k < 2; ++k) rows[k] = FoldPair<uint64_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int j = 0; j < 2; ++j) {
    if (hn::Lanes(d) == 16) {
      const hn::Half<D> half;
      hn::Store(hn::Min(hn::LowerHalf(half, rows[j]), hn::UpperHalf(half, rows[j])), half, out + 8 * j);
    } else {
      hn::Store(rows[j], d, out + 8 * j);
    }
  }
}

// The step for one column, lanes along blue, at most 16 of them: a table row
// (r, g) is one vector or two.
AVI2TESSRA_UNCHECKED_PERCEPTUAL_KERNEL HWY_NOINLINE void SweepPerceptualColumn(const PerceptualColumn& before,
                                                                              PerceptualColumn& now) {
  const hn::CappedTag<uint16_t, 16> d;
  using V = decltype(hn::Zero(d));
  const int lanes = static_cast<int>(hn::Lanes(d));
  // The terms as the lanes add them: modulo 2^16, since their sum lies in
  // 0..32767 whatever the parts (PerceptualTerms).
  alignas(64) uint16_t greenBlue[256];
  for (int g = 0; g < 16; ++g)
    for (int b = 0; b < 16; ++b) greenBlue[g * 16 + b] = static_cast<uint16_t>(now.terms.green[g] + now.terms.blue[b]);
  const uint16_t* held = heldColourCosts().data();
  alignas(64) uint16_t leastRed[256], leastGreen[256], leastBlue[256];
  const V most = hn::Set(d, static_cast<uint16_t>(kMostPixelCost));
  for (int r = 0; r < 16; ++r) {
    const V red = hn::Set(d, static_cast<uint16_t>(now.terms.red[r]));
    V greenLeast[2] = {hn::Zero(d), hn::Zero(d)};  // a table row is one vector or two
    V rows[16];
    for (int g = 0; g < 16; ++g) {
      const V keep = hn::Set(d, before.freeBlue[r * 16 + g]);
      const int kind = rowKind(r, g);
      V rowLeast = hn::Zero(d);
      for (int c = 0, k = 0; c < 16; c += lanes, ++k) {
        const V own =
            hn::Min(hn::Add(hn::Add(hn::Load(d, held + r * 256 + g * 16 + c), hn::Load(d, greenBlue + g * 16 + c)), red),
                    most);
        V way = hn::Min(hn::Min(hn::Load(d, before.freeRed.data() + g * 16 + c),
                                hn::Load(d, before.freeGreen.data() + r * 16 + c)),
                        keep);
        if (kind != 0) way = hn::Min(way, hn::Load(d, kBaseLanes[kind] + c));
        const V n = hn::Add(own, way);
        uint16_t* const red16 = leastRed + g * 16 + c;
        hn::Store(r == 0 ? n : hn::Min(hn::Load(d, red16), n), d, red16);
        greenLeast[k] = g == 0 ? n : hn::Min(greenLeast[k], n);
        rowLeast = c == 0 ? n : hn::Min(rowLeast, n);
      }
      rows[g] = rowLeast;
    }
    for (int c = 0, k = 0; c < 16; c += lanes, ++k) hn::Store(greenLeast[k], d, leastGreen + r * 16 + c);
    StoreLeastLanes(d, rows, leastBlue + r * 16);
  }

  // The favoured colour, its bonus taken off.
  if (now.favoured >= 0) {
    const int f = now.favoured, r = f >> 8, g = (f >> 4) & 15, b = f & 15;
    const auto n = static_cast<uint16_t>(ownCostAt(now, f) + perceptualWayIn(before, f));
    leastRed[g * 16 + b] = std::min(leastRed[g * 16 + b], n);
    leastGreen[r * 16 + b] = std::min(leastGreen[r * 16 + b], n);
    leastBlue[r * 16 + g] = std::min(leastBlue[r * 16 + g], n);
  }

  V least = hn::Load(d, leastBlue);
  for (int i = lanes; i < 256; i += lanes) least = hn::Min(least, hn::Load(d, leastBlue + i));
  const uint16_t best = hn::GetLane(hn::MinOfLanes(d, least));
  const V bestV = hn::Set(d, best), clamped = hn::Set(d, kClampedCost);
  for (int i = 0; i < 256; i += lanes) {
    hn::Store(hn::Min(hn::Sub(hn::Load(d, leastRed + i), bestV), clamped), d, now.freeRed.data() + i);
    hn::Store(hn::Min(hn::Sub(hn::Load(d, leastGreen + i), bestV), clamped), d, now.freeGreen.data() + i);
    hn::Store(hn::Min(hn::Sub(hn::Load(d, leastBlue + i), bestV), clamped), d, now.freeBlue.data() + i);
  }
  now.best = best;
}

AVI2TESSRA_UNCHECKED_PERCEPTUAL_KERNEL void SweepPerceptualColumns(PerceptualColumn* columns, int count) {
  for (int x = 1; x < count; ++x) SweepPerceptualColumn(columns[x - 1], columns[x]);
}
#endif  // HWY_TARGET == HWY_SCALAR

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace avi2tessra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace avi2tessra {
HWY_EXPORT(SweepPerceptualColumns);
}  // namespace avi2tessra

void sweepPerceptualColumnsWithVectors(PerceptualColumn* columns, int count) {
  HWY_DYNAMIC_DISPATCH(avi2tessra::SweepPerceptualColumns)(columns, count);
}
#endif  // HWY_ONCE
