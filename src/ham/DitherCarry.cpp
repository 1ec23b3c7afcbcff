// kAuto's dithering steps, plain first (the reference the kernels must match
// value for value), then on the vector unit, compiled once for every vector
// instruction set the build targets (Highway's foreach_target) and
// dispatched to at run time.

#include "ham/DitherCarry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ham/DitherCarry.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef AVI2TESSRA_HAM_DITHERCARRY_ONCE_
#define AVI2TESSRA_HAM_DITHERCARRY_ONCE_

namespace {

// a * b / 2^15, rounded to nearest, halves up: what the vector unit's
// fixed-point multiply gives.
inline int32_t fixedPoint15(int32_t a, int32_t b) { return (a * b + (1 << 14)) >> 15; }

// The pattern of every pixel a frame has, component by component, made once.
class ThresholdTable {
 public:
  ThresholdTable() : values_(3 * kMaxHeight * kRowPixels) {
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < kMaxHeight; ++y)
        for (int x = 0; x < kRowPixels; ++x) {
          // Jimenez's interleaved gradient noise, fract(52.9829189 *
          // fract(0.06711056 x + 0.00583715 y)), in whole numbers so that
          // it comes out the same on every processor: the inner fraction
          // in units of 1e-8, the outer in units of 1e-15.
          const int64_t px = x + 23 * c, py = y + 11 * c;
          const int64_t inner = (6711056 * px + 583715 * py) % 100000000;
          const int64_t outer = 529829189 * inner % 1000000000000000;
          // 256 times the fraction less a half, rounded to nearest.
          const int64_t threshold = (512 * outer + 1000000000000000) / 2000000000000000 - 128;
          values_[(c * kMaxHeight + y) * kRowPixels + x] = static_cast<int8_t>(std::min<int64_t>(threshold, 127));
        }
  }
  const int8_t* row(int y, int component) const { return &values_[(component * kMaxHeight + y) * kRowPixels]; }

 private:
  std::vector<int8_t> values_;
};

// The smoothness of a pixel whose 5 largest changes sum to S (at most
// 5 * 510): 256 * 16 / (16 + (S / 5)^2) = 102400 / (400 + S^2).
const std::vector<int16_t>& smoothnessOfSum() {
  static const std::vector<int16_t> table = [] {
    std::vector<int16_t> t(5 * 510 + 1);
    for (size_t sum = 0; sum < t.size(); ++sum) t[sum] = static_cast<int16_t>(102400 / (400 + sum * sum));
    return t;
  }();
  return table;
}

// Each pixel's largest change, in change[2] to change[kRowPixels + 1], made
// the smoothness of the 5 about it: the two either side are copies of the
// row's ends.
void smoothnessOfChanges(std::array<int16_t, kRowPixels + 4>& change, RowSmoothness& smooth) {
  change[0] = change[1] = change[2];
  change[kRowPixels + 2] = change[kRowPixels + 3] = change[kRowPixels + 1];
  const std::vector<int16_t>& ofSum = smoothnessOfSum();
  for (int x = 0; x < kRowPixels; ++x) {
    smooth[x] = ofSum[change[x] + change[x + 1] + change[x + 2] + change[x + 3] + change[x + 4]];
  }
}

// The rows' bytes with one pixel more at either end, a copy of the end
// pixel, so that every pixel has a left and a right neighbour.
using PaddedRow = std::array<uint8_t, 3 * (kRowPixels + 2)>;
void padRow(const RgbRow& row, PaddedRow& padded) {
  std::memcpy(padded.data() + 3, row.data(), 3 * kRowPixels);
  std::memcpy(padded.data(), row.data(), 3);
  std::memcpy(padded.data() + 3 * (kRowPixels + 1), row.data() + kRowPixels - 1, 3);
}

void carryLowFrequencyPlain(const RowMisses& missed, RowCarry& carry) {
  for (int component = 0; component < 3; ++component) {
    const int16_t* from = missed[component].data() + kMostCarryReach;
    for (int x = 0; x < kRowPixels; ++x) {
      int32_t sum = 0;
      for (int d = -4; d <= 4; ++d) sum += (5 - std::abs(d)) * from[x + d];
      const int32_t damped = std::abs(sum) * kAutoCarry[component] >> 10;
      carry[component][x] = static_cast<int16_t>(sum < 0 ? -damped : damped);
    }
  }
}

void smoothnessOfPlain(const RgbRow& above, const RgbRow& row, const RgbRow& below, RowSmoothness& smooth) {
  std::array<int16_t, kRowPixels + 4> change;  // two either side, copies of the ends
  for (int x = 0; x < kRowPixels; ++x) {
    const RgbPixel& left = row[x > 0 ? x - 1 : 0];
    const RgbPixel& right = row[x + 1 < kRowPixels ? x + 1 : x];
    auto changeOf = [](int left, int right, int up, int down) { return std::abs(right - left) + std::abs(down - up); };
    change[x + 2] = static_cast<int16_t>(std::max({changeOf(left.red, right.red, above[x].red, below[x].red),
                                                   changeOf(left.green, right.green, above[x].green, below[x].green),
                                                   changeOf(left.blue, right.blue, above[x].blue, below[x].blue)}));
  }
  smoothnessOfChanges(change, smooth);
}

void aimWithThresholdPlain(const RgbRow& source, const RowCarry& carry, const RowSmoothness& smooth, int y,
                           RgbRow& carried, RgbRow& targets) {
  const auto* from = reinterpret_cast<const uint8_t*>(source.data());
  auto* aimed = reinterpret_cast<uint8_t*>(carried.data());
  auto* target = reinterpret_cast<uint8_t*>(targets.data());
  for (int component = 0; component < 3; ++component) {
    const int8_t* threshold = ditherThresholds(y, component);
    const int16_t* c = carry[component].data();
    for (int x = 0; x < kRowPixels; ++x) {
      const int32_t t = threshold[x];
      const int at = 3 * x + component;
      const int32_t a = std::clamp(from[at] + c[x] + fixedPoint15(c[x], t * 256), 0, 255);
      aimed[at] = static_cast<uint8_t>(a);
      target[at] = static_cast<uint8_t>(std::clamp(a + fixedPoint15(smooth[x] * t, kSmoothThresholdLevels), 0, 255));
    }
  }
}

// Half of `change`, rounded away from zero.
int halfOf(int change) { return (change + (change > 0) - (change < 0)) / 2; }

void holdSteadyTargetsPlain(const RgbRow& source, bool keep, int steadyLevels, HeldTargets& held, RgbRow& carried,
                            RgbRow& targets) {
  auto movedBy = [](const RgbPixel& p, int red, int green, int blue) {
    return RgbPixel{static_cast<uint8_t>(std::clamp(p.red + red, 0, 255)),
                    static_cast<uint8_t>(std::clamp(p.green + green, 0, 255)),
                    static_cast<uint8_t>(std::clamp(p.blue + blue, 0, 255))};
  };
  for (int x = 0; x < kRowPixels; ++x) {
    const RgbPixel& s = source[x];
    const RgbPixel& was = held.madeFor[x];
    const int red = s.red - was.red, green = s.green - was.green, blue = s.blue - was.blue;
    if (keep && std::abs(red) <= steadyLevels && std::abs(green) <= steadyLevels && std::abs(blue) <= steadyLevels) {
      carried[x] = movedBy(held.carried[x], halfOf(red), halfOf(green), halfOf(blue));
      targets[x] = movedBy(held.targets[x], halfOf(red), halfOf(green), halfOf(blue));
    } else {
      held.madeFor[x] = s;
      held.carried[x] = carried[x];
      held.targets[x] = targets[x];
    }
  }
}

}  // namespace

void fillMissPadding(RowMisses& missed) {
  for (auto& m : missed) {
    std::fill(m.begin(), m.begin() + kMostCarryReach, m[kMostCarryReach]);
    std::fill(m.end() - kMostCarryReach, m.end(), m[kMostCarryReach + kRowPixels - 1]);
  }
}

const int8_t* ditherThresholds(int y, int component) {
  static const ThresholdTable table;
  return table.row(y, component);
}
#endif  // AVI2TESSRA_HAM_DITHERCARRY_ONCE_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The kernels below compute what the plain functions above do, lane by
// lane, in 16-bit lanes; every value fits them (see the plain ones' bounds).
// They are dispatched to only where a vector unit is there.

void CarryLowFrequency(const RowMisses& missed, RowCarry& carry) {
  const hn::ScalableTag<int16_t> d;
  const size_t lanes = hn::Lanes(d);
  for (int component = 0; component < 3; ++component) {
    const int16_t* from = missed[component].data() + kMostCarryReach;
    // |sum| * kAutoCarry / 1024 is the high half of |sum| * 64 kAutoCarry.
    const auto damping = hn::Set(d, static_cast<int16_t>(64 * kAutoCarry[component]));
    for (size_t x = 0; x < kRowPixels; x += lanes) {
      auto sum = hn::Mul(hn::LoadU(d, from + x), hn::Set(d, int16_t{5}));
      for (int reach = 1; reach <= 4; ++reach) {
        const auto weight = hn::Set(d, static_cast<int16_t>(5 - reach));
        const auto pair = hn::Add(hn::LoadU(d, from + x - reach), hn::LoadU(d, from + x + reach));
        sum = hn::Add(sum, hn::Mul(pair, weight));
      }
      const auto damped = hn::MulHigh(hn::Abs(sum), damping);
      hn::StoreU(hn::IfThenElse(hn::Lt(sum, hn::Zero(d)), hn::Neg(damped), damped), d, carry[component].data() + x);
    }
  }
}

void AimWithThreshold(const RgbRow& source, const RowCarry& carry, const RowSmoothness& smooth, int y, RgbRow& carried,
                      RgbRow& targets) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::Rebind<int8_t, decltype(d)> ds8;
  const size_t lanes = hn::Lanes(d);
  const auto* from = reinterpret_cast<const uint8_t*>(source.data());
  auto* aimedBytes = reinterpret_cast<uint8_t*>(carried.data());
  auto* targetBytes = reinterpret_cast<uint8_t*>(targets.data());
  const int8_t* thresholds[3] = {ditherThresholds(y, 0), ditherThresholds(y, 1), ditherThresholds(y, 2)};
  const auto zero = hn::Zero(d);
  const auto top = hn::Set(d, int16_t{255});
  const auto reach = hn::Set(d, static_cast<int16_t>(kSmoothThresholdLevels));
  for (size_t x = 0; x < kRowPixels; x += lanes) {
    hn::Vec<decltype(d8)> levels8[3];
    hn::LoadInterleaved3(d8, from + 3 * x, levels8[0], levels8[1], levels8[2]);
    const auto smoothness = hn::LoadU(d, smooth.data() + x);
    hn::Vec<decltype(d8)> aimed8[3], target8[3];
    for (int component = 0; component < 3; ++component) {
      const auto t = hn::PromoteTo(d, hn::LoadU(ds8, thresholds[component] + x));
      const auto c = hn::LoadU(d, carry[component].data() + x);
      const auto spread = hn::Add(c, hn::MulFixedPoint15(c, hn::ShiftLeft<8>(t)));
      const auto aimed = hn::Min(hn::Max(hn::Add(hn::PromoteTo(d, levels8[component]), spread), zero), top);
      const auto moved = hn::MulFixedPoint15(hn::Mul(smoothness, t), reach);
      const auto target = hn::Min(hn::Max(hn::Add(aimed, moved), zero), top);
      aimed8[component] = hn::DemoteTo(d8, aimed);
      target8[component] = hn::DemoteTo(d8, target);
    }
    hn::StoreInterleaved3(aimed8[0], aimed8[1], aimed8[2], d8, aimedBytes + 3 * x);
    hn::StoreInterleaved3(target8[0], target8[1], target8[2], d8, targetBytes + 3 * x);
  }
}

// The largest change of a component across and down at each pixel, then
// the smoothness of the 5-pixel sums, as smoothnessOfPlain() makes it.
void SmoothnessOf(const RgbRow& above, const RgbRow& row, const RgbRow& below, RowSmoothness& smooth) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  PaddedRow padded;
  padRow(row, padded);
  const auto* up = reinterpret_cast<const uint8_t*>(above.data());
  const auto* down = reinterpret_cast<const uint8_t*>(below.data());
  alignas(64) std::array<int16_t, kRowPixels + 4> change;
  // |a - b| of bytes: the one saturated difference that is not 0.
  auto distance = [&](auto a, auto b) {
    return hn::PromoteTo(d, hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a)));
  };
  for (size_t x = 0; x < kRowPixels; x += lanes) {
    hn::Vec<decltype(d8)> l[3], r[3], u[3], w[3];
    hn::LoadInterleaved3(d8, padded.data() + 3 * x, l[0], l[1], l[2]);
    hn::LoadInterleaved3(d8, padded.data() + 3 * (x + 2), r[0], r[1], r[2]);
    hn::LoadInterleaved3(d8, up + 3 * x, u[0], u[1], u[2]);
    hn::LoadInterleaved3(d8, down + 3 * x, w[0], w[1], w[2]);
    auto most = hn::Zero(d);
    for (int c = 0; c < 3; ++c) most = hn::Max(most, hn::Add(distance(l[c], r[c]), distance(u[c], w[c])));
    hn::StoreU(most, d, change.data() + 2 + x);
  }
  smoothnessOfChanges(change, smooth);
}

void HoldSteadyTargets(const RgbRow& source, bool keep, int steadyLevels, HeldTargets& held, RgbRow& carried,
                       RgbRow& targets) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  using Bytes = hn::Vec<decltype(d8)>;
  using Wide = hn::Vec<decltype(d)>;
  const auto* now = reinterpret_cast<const uint8_t*>(source.data());
  auto* madeFor = reinterpret_cast<uint8_t*>(held.madeFor.data());
  auto* heldCarried = reinterpret_cast<uint8_t*>(held.carried.data());
  auto* heldTargets = reinterpret_cast<uint8_t*>(held.targets.data());
  auto* carriedBytes = reinterpret_cast<uint8_t*>(carried.data());
  auto* targetBytes = reinterpret_cast<uint8_t*>(targets.data());
  const auto zero = hn::Zero(d), one = hn::Set(d, int16_t{1}), top = hn::Set(d, int16_t{255});
  // Steady below this: steadyLevels + 1, or 0 when nothing is kept.
  const auto beyond = hn::Set(d, static_cast<int16_t>(keep ? steadyLevels + 1 : 0));
  auto load = [&](const uint8_t* bytes, Wide* wide) {
    Bytes v[3];
    hn::LoadInterleaved3(d8, bytes, v[0], v[1], v[2]);
    for (int c = 0; c < 3; ++c) wide[c] = hn::PromoteTo(d, v[c]);
  };
  auto store = [&](const Wide* wide, uint8_t* bytes) {
    hn::StoreInterleaved3(hn::DemoteTo(d8, wide[0]), hn::DemoteTo(d8, wide[1]), hn::DemoteTo(d8, wide[2]), d8, bytes);
  };
  for (size_t x = 0; x < kRowPixels; x += lanes) {
    Wide s[3], was[3], hc[3], ht[3], c[3], t[3], half[3];
    load(now + 3 * x, s);
    load(madeFor + 3 * x, was);
    load(heldCarried + 3 * x, hc);
    load(heldTargets + 3 * x, ht);
    load(carriedBytes + 3 * x, c);
    load(targetBytes + 3 * x, t);
    auto steady = hn::Eq(zero, zero);
    for (int k = 0; k < 3; ++k) {
      const auto change = hn::Sub(s[k], was[k]);
      const auto size = hn::Abs(change);
      steady = hn::And(steady, hn::Lt(size, beyond));
      // Half, away from zero: (|change| + 1) / 2 with the change's sign.
      const auto halfSize = hn::ShiftRight<1>(hn::Add(size, one));
      half[k] = hn::IfThenElse(hn::Lt(change, zero), hn::Neg(halfSize), halfSize);
    }
    Wide outCarried[3], outTargets[3], keptFor[3], keptCarried[3], keptTargets[3];
    for (int k = 0; k < 3; ++k) {
      outCarried[k] = hn::IfThenElse(steady, hn::Min(hn::Max(hn::Add(hc[k], half[k]), zero), top), c[k]);
      outTargets[k] = hn::IfThenElse(steady, hn::Min(hn::Max(hn::Add(ht[k], half[k]), zero), top), t[k]);
      keptFor[k] = hn::IfThenElse(steady, was[k], s[k]);
      keptCarried[k] = hn::IfThenElse(steady, hc[k], c[k]);
      keptTargets[k] = hn::IfThenElse(steady, ht[k], t[k]);
    }
    store(outCarried, carriedBytes + 3 * x);
    store(outTargets, targetBytes + 3 * x);
    store(keptFor, madeFor + 3 * x);
    store(keptCarried, heldCarried + 3 * x);
    store(keptTargets, heldTargets + 3 * x);
  }
}

// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace HWY_NAMESPACE
}  // namespace avi2tessra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace avi2tessra {
HWY_EXPORT(CarryLowFrequency);
HWY_EXPORT(AimWithThreshold);
HWY_EXPORT(SmoothnessOf);
HWY_EXPORT(HoldSteadyTargets);
}  // namespace avi2tessra

void carryLowFrequency(const RowMisses& missed, RowCarry& carry, bool vector) {
  if (!vector) return carryLowFrequencyPlain(missed, carry);
  HWY_DYNAMIC_DISPATCH(avi2tessra::CarryLowFrequency)(missed, carry);
}

void smoothnessOf(const RgbRow& above, const RgbRow& row, const RgbRow& below, RowSmoothness& smooth, bool vector) {
  if (!vector) return smoothnessOfPlain(above, row, below, smooth);
  HWY_DYNAMIC_DISPATCH(avi2tessra::SmoothnessOf)(above, row, below, smooth);
}

void aimWithThreshold(const RgbRow& source, const RowCarry& carry, const RowSmoothness& smooth, int y, RgbRow& carried,
                      RgbRow& targets, bool vector) {
  if (!vector) return aimWithThresholdPlain(source, carry, smooth, y, carried, targets);
  HWY_DYNAMIC_DISPATCH(avi2tessra::AimWithThreshold)(source, carry, smooth, y, carried, targets);
}

void holdSteadyTargets(const RgbRow& source, bool keep, int steadyLevels, HeldTargets& held, RgbRow& carried,
                       RgbRow& targets, bool vector) {
  if (!vector) return holdSteadyTargetsPlain(source, keep, steadyLevels, held, carried, targets);
  HWY_DYNAMIC_DISPATCH(avi2tessra::HoldSteadyTargets)(source, keep, steadyLevels, held, carried, targets);
}
#endif  // HWY_ONCE
