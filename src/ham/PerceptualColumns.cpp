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
// The vector steps both sweeps share.
#include "ham/LaneFolds-inl.h"

#ifndef AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_ONCE_
#define AVI2TESSRA_HAM_PERCEPTUALCOLUMNS_ONCE_
// As in OptimalColumns.cpp: the kernels' arrays of vectors stay out of
// AddressSanitizer's checks; the tests hold every kernel to the plain sweep.
#define AVI2TESSRA_UNCHECKED_PERCEPTUAL_KERNEL __attribute__((no_sanitize("address")))

namespace {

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
  now.bestRedGreen = static_cast<int>(std::find(now.freeBlue.begin(), now.freeBlue.end(), 0) - now.freeBlue.begin());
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
  // The base colours, and black with one component changed.
  for (int base = 0; base < 16; ++base) {
    const HamColour c = baseColour(base);
    const int colour = c.red << 8 | c.green << 4 | c.blue;
    lowerRaw(raw, colour, ownCostAt(first, colour));
  }
  for (int v = 1; v < 16; ++v) {
    for (const int colour : {v << 8, v << 4, v}) lowerRaw(raw, colour, ownCostAt(first, colour));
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

// out[k] = the least lane of rows[k], for 16 vectors of at most 16 lanes:
// folded until each 128-bit block holds the leasts of eight rows in order,
// then, with 16 lanes, the two blocks folded.
template <class D, class V>
HWY_INLINE void StoreLeastLanes(D d, V* rows, uint16_t* out) {
  for (int k = 0; k < 8; ++k) rows[k] = FoldInterleaved<uint16_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int k = 0; k < 4; ++k) rows[k] = FoldInterleaved<uint32_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int k = 0; k < 2; ++k) rows[k] = FoldInterleaved<uint64_t>(d, rows[2 * k], rows[2 * k + 1]);
  for (int j = 0; j < 2; ++j) {
    if (hn::Lanes(d) == 16) {
      const hn::Half<D> half;
      hn::Store(hn::Min(hn::LowerHalf(half, rows[j]), hn::UpperHalf(half, rows[j])), half, out + 8 * j);
    } else {
      hn::Store(rows[j], d, out + 8 * j);
    }
  }
}

// The column's best and tables from the least N over each free component
// (the favoured colour not yet taken in): the favoured colour's N lowered by
// its bonus, then best = the least of all, each entry min(N - best, clamp).
template <class D>
HWY_INLINE void FinishColumn(D d, const PerceptualColumn& before, PerceptualColumn& now, uint16_t* leastRed,
                             uint16_t* leastGreen, uint16_t* leastBlue) {
  const int lanes = static_cast<int>(hn::Lanes(d));
  if (now.favoured >= 0) {
    const int f = now.favoured, r = f >> 8, g = (f >> 4) & 15, b = f & 15;
    const auto n = static_cast<uint16_t>(ownCostAt(now, f) + perceptualWayIn(before, f));
    leastRed[g * 16 + b] = std::min(leastRed[g * 16 + b], n);
    leastGreen[r * 16 + b] = std::min(leastGreen[r * 16 + b], n);
    leastBlue[r * 16 + g] = std::min(leastBlue[r * 16 + g], n);
  }
  auto least = hn::Load(d, leastBlue);
  for (int i = lanes; i < 256; i += lanes) least = hn::Min(least, hn::Load(d, leastBlue + i));
  const uint16_t best = hn::GetLane(hn::MinOfLanes(d, least));
  const auto bestV = hn::Set(d, best), clamped = hn::Set(d, kClampedCost);
  now.bestRedGreen = -1;
  for (int i = 0; i < 256; i += lanes) {
    hn::Store(hn::Min(hn::Sub(hn::Load(d, leastRed + i), bestV), clamped), d, now.freeRed.data() + i);
    hn::Store(hn::Min(hn::Sub(hn::Load(d, leastGreen + i), bestV), clamped), d, now.freeGreen.data() + i);
    const auto blue = hn::Load(d, leastBlue + i);
    hn::Store(hn::Min(hn::Sub(blue, bestV), clamped), d, now.freeBlue.data() + i);
    if (now.bestRedGreen < 0) {
      const intptr_t at = hn::FindFirstTrue(d, hn::Eq(blue, bestV));
      if (at >= 0) now.bestRedGreen = i + static_cast<int>(at);
    }
  }
  now.best = best;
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
  alignas(64) uint16_t blue[16], greenBlue[256];
  for (int b = 0; b < 16; ++b) blue[b] = static_cast<uint16_t>(now.terms.blue[b]);
  for (int g = 0; g < 16; ++g) {
    const V green = hn::Set(d, static_cast<uint16_t>(now.terms.green[g]));
    for (int c = 0; c < 16; c += lanes) hn::Store(hn::Add(green, hn::Load(d, blue + c)), d, greenBlue + g * 16 + c);
  }
  const uint16_t* held = heldColourCosts().data();
  alignas(64) uint16_t leastRed[256], leastGreen[256], leastBlue[256];
  const V most = hn::Set(d, static_cast<uint16_t>(kMostPixelCost));
  for (int i = 0; i < 256; i += lanes) hn::Store(hn::Set(d, uint16_t{65535}), d, leastRed + i);
  for (int r = 0; r < 16; ++r) {
    const V red = hn::Set(d, static_cast<uint16_t>(now.terms.red[r]));
    V greenLeast[2] = {hn::Zero(d), hn::Zero(d)};  // a table row is one vector or two
    V rows[16];
#pragma GCC unroll 16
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
        hn::Store(hn::Min(hn::Load(d, red16), n), d, red16);
        greenLeast[k] = g == 0 ? n : hn::Min(greenLeast[k], n);
        rowLeast = c == 0 ? n : hn::Min(rowLeast, n);
      }
      rows[g] = rowLeast;
    }
    for (int c = 0, k = 0; c < 16; c += lanes, ++k) hn::Store(greenLeast[k], d, leastGreen + r * 16 + c);
    StoreLeastLanes(d, rows, leastBlue + r * 16);
  }

  FinishColumn(d, before, now, leastRed, leastGreen, leastBlue);
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
// The same step with two table rows to a 512-bit vector: for red r, vector k
// holds green 2k in lanes 0 to 15 and green 2k + 1 in lanes 16 to 31, blue
// along each half, as the held colours lie in memory. Everything a column
// keeps while it runs fits the 32 registers: the least over red of each pair
// of rows, the least over green, and the vectors whose lanes are then folded
// for the least over blue.
using Wide = hn::Full512<uint16_t>;
using WideVector = hn::Vec512<uint16_t>;

// Base colours of a pair of rows (r, 2k) and (r, 2k + 1), by the kind the
// two rows share with r: 0 at their lanes, the largest cost elsewhere. Green
// 0 and 10 come first in their pair, 5 and 15 second.
alignas(64) constexpr uint16_t kWideBaseLanes[3][32] = {
    {},
    {0,     65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 0,     65535, 65535, 65535, 65535, 65535,
     65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535},
    {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
     65535, 65535, 65535, 65535, 65535, 0,     65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 0}};
constexpr int pairKind(int r, int k) {
  const int kind = kKindOf[2 * k] == 1 ? 1 : kKindOf[2 * k + 1] == 2 ? 2 : 0;
  return kind != 0 && kKindOf[r] == kind ? kind : 0;
}

AVI2TESSRA_UNCHECKED_PERCEPTUAL_KERNEL HWY_NOINLINE void SweepPerceptualColumnWide(const PerceptualColumn& before,
                                                                                  PerceptualColumn& now) {
  const Wide d;
  const hn::Full256<uint16_t> half;
  alignas(64) uint16_t terms[3][16];
  for (int v = 0; v < 16; ++v) {
    terms[0][v] = static_cast<uint16_t>(now.terms.red[v]);
    terms[1][v] = static_cast<uint16_t>(now.terms.green[v]);
    terms[2][v] = static_cast<uint16_t>(now.terms.blue[v]);
  }
  // green[g] + blue[b] for each pair of rows, modulo 2^16 (read from memory
  // in the loop below, so that the registers hold what the column keeps).
  alignas(64) uint16_t greenBlue[256];
  const WideVector blue = BothHalves(terms[2]), greenSpread = InLowHalf(terms[1]);
  for (int k = 0; k < 8; ++k) hn::Store(hn::Add(RowPair(greenSpread, 2 * k), blue), d, greenBlue + 32 * k);
  const uint16_t* held = heldColourCosts().data();
  const WideVector most = hn::Set(d, static_cast<uint16_t>(kMostPixelCost));
  WideVector leastRed[8];
  for (WideVector& least : leastRed) least = hn::Set(d, uint16_t{65535});
  alignas(64) uint16_t leastGreen[256], leastBlue[256], leastRedOut[256];
  for (int r = 0; r < 16; ++r) {
    const WideVector red = hn::Set(d, terms[0][r]);
    const WideVector freeGreen = BothHalves(before.freeGreen.data() + r * 16);
    const WideVector freeBlue = InLowHalf(before.freeBlue.data() + r * 16);
    WideVector rows[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const WideVector own =
          hn::Min(hn::Add(hn::Add(hn::Load(d, held + r * 256 + 32 * k), hn::Load(d, greenBlue + 32 * k)), red), most);
      WideVector way = hn::Min(hn::Min(hn::Load(d, before.freeRed.data() + 32 * k), freeGreen), RowPair(freeBlue, 2 * k));
      if (const int kind = pairKind(r, k); kind != 0) way = hn::Min(way, hn::Load(d, kWideBaseLanes[kind]));
      rows[k] = hn::Add(own, way);
      leastRed[k] = hn::Min(leastRed[k], rows[k]);
    }
    // The least over green: the eight pairs, then the two halves.
    WideVector green = hn::Min(hn::Min(hn::Min(rows[0], rows[1]), hn::Min(rows[2], rows[3])),
                               hn::Min(hn::Min(rows[4], rows[5]), hn::Min(rows[6], rows[7])));
    hn::Store(hn::Min(hn::LowerHalf(half, green), hn::UpperHalf(half, green)), half, leastGreen + r * 16);
    // The least over blue: eight vectors of two rows folded into four, two,
    // one of 16 rows of two lanes, then into itself.
    const auto fold = [d](WideVector a, WideVector b) {
      return hn::Min(hn::ConcatEven(d, b, a), hn::ConcatOdd(d, b, a));
    };
    const WideVector fours[4] = {fold(rows[0], rows[1]), fold(rows[2], rows[3]), fold(rows[4], rows[5]),
                                 fold(rows[6], rows[7])};
    const WideVector last = fold(fold(fold(fours[0], fours[1]), fold(fours[2], fours[3])), hn::Zero(d));
    hn::Store(hn::LowerHalf(half, last), half, leastBlue + r * 16);
  }
  for (int k = 0; k < 8; ++k) hn::Store(leastRed[k], d, leastRedOut + 32 * k);
  FinishColumn(d, before, now, leastRedOut, leastGreen, leastBlue);
}
#endif

AVI2TESSRA_UNCHECKED_PERCEPTUAL_KERNEL void SweepPerceptualColumns(PerceptualColumn* columns, int count) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  for (int x = 1; x < count; ++x) SweepPerceptualColumnWide(columns[x - 1], columns[x]);
#else
  for (int x = 1; x < count; ++x) SweepPerceptualColumn(columns[x - 1], columns[x]);
#endif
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
