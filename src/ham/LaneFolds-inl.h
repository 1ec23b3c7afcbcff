// Vector steps the optimal sweeps share, compiled into each instruction
// set's kernels (included after hwy/highway.h by a file that Highway's
// foreach_target compiles once a target).

#if defined(AVI2TESSRA_HAM_LANEFOLDS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef AVI2TESSRA_HAM_LANEFOLDS_INL_H_
#undef AVI2TESSRA_HAM_LANEFOLDS_INL_H_
#else
#define AVI2TESSRA_HAM_LANEFOLDS_INL_H_
#endif

#include <cstdint>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// Two vectors folded into one, within each 128-bit block: the lower and
// upper halves of both interleaved in units of `Unit`, then the two
// interleavings' least taken. Units of 16, 32 and 64 bits in turn fold 16
// vectors of one table row each into two of eight rows each, every lane
// the least of its row over the lanes of its block. Nothing crosses a
// block, which costs several times more on some processors.
template <class Unit, class D, class V>
HWY_INLINE V FoldInterleaved(D d, V a, V b) {
  const hn::Repartition<Unit, D> units;
  const auto lower = hn::InterleaveLower(units, hn::BitCast(units, a), hn::BitCast(units, b));
  const auto upper = hn::InterleaveUpper(units, hn::BitCast(units, a), hn::BitCast(units, b));
  return hn::Min(hn::BitCast(d, lower), hn::BitCast(d, upper));
}
#endif

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
// Two table rows of 16 to a 512-bit vector: rows a and a + 1 in lanes 0 to
// 15 and 16 to 31, as they lie in memory. What depends on the row alone is
// spread over each half by a lane permutation, what depends on the lane
// alone is repeated in both halves.

// Values 0 to 15 of `values` in both halves.
template <typename T>
HWY_INLINE hn::Vec512<T> BothHalves(const T* values) {
  const hn::Full256<T> half;
  const auto v = hn::Load(half, values);
  return hn::Combine(hn::Full512<T>(), v, v);
}

// Values 0 to 15 of `values` in lanes 0 to 15, 0 above.
template <typename T>
HWY_INLINE hn::Vec512<T> InLowHalf(const T* values) {
  return hn::ZeroExtendVector(hn::Full512<T>(), hn::Load(hn::Full256<T>(), values));
}

// Which of the two rows each lane holds. (A table, not Iota(): a build with
// the sanitizers would compute that anew for every use.)
alignas(64) constexpr uint16_t kRowOfLane[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// values[a] in lanes 0 to 15 and values[a + 1] in lanes 16 to 31, from
// `values` held in lanes 0 to 15 of `spread`.
template <typename T>
HWY_INLINE hn::Vec512<T> RowPair(hn::Vec512<T> spread, int a) {
  const hn::Full512<uint16_t> d;
  const auto index = hn::Add(hn::Load(d, kRowOfLane), hn::Set(d, static_cast<uint16_t>(a)));
  return hn::Vec512<T>{_mm512_permutexvar_epi16(index.raw, spread.raw)};
}
#endif

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace avi2tessra
HWY_AFTER_NAMESPACE();

#endif  // AVI2TESSRA_HAM_LANEFOLDS_INL_H_
