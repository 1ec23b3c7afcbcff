// The row-block encoder, compiled once for every vector instruction set the
// build targets (Highway's foreach_target), and dispatched to at run time.

#include "ham/RowBlockEncoder.h"

#include <algorithm>
#include <cstring>

#include "ham/Ham6LineEncoder.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ham/RowBlockEncoder.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef AVI2TESSRA_HAM_ROWBLOCKENCODER_SCRATCH_
#define AVI2TESSRA_HAM_ROWBLOCKENCODER_SCRATCH_

// The widest block: 64 rows, one per byte lane of a 512-bit vector.
constexpr int kMaxBlockRows = 64;
// Transposes move 16 by 16 bytes at a time.
constexpr int kTile = 16;

struct RowBlockEncoder::Scratch {
  // One group of 16 rows unpacked to 4-bit components, row by row.
  alignas(64) uint8_t rowRed[kTile][kRowPixels];
  alignas(64) uint8_t rowGreen[kTile][kRowPixels];
  alignas(64) uint8_t rowBlue[kTile][kRowPixels];
  // The block's components column by column: byte x * rows + i is row i's
  // pixel x.
  alignas(64) uint8_t red[kRowPixels * kMaxBlockRows];
  alignas(64) uint8_t green[kRowPixels * kMaxBlockRows];
  alignas(64) uint8_t blue[kRowPixels * kMaxBlockRows];
  // The block's planar rows column by column: byte k * rows + i is byte k of
  // row i's 240.
  alignas(64) uint8_t planes[kPlanarRowBytes * kMaxBlockRows];
};

#endif  // AVI2TESSRA_HAM_ROWBLOCKENCODER_SCRATCH_

HWY_BEFORE_NAMESPACE();
namespace avi2tessra {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane holds no block of rows: the one-row reference does the work.
void EncodeFrame(const SourceFrame& frame, int height, bool dithering, FrameStore& store, RowBlockEncoder::Scratch&) {
  Ham6LineEncoder encoder;
  HamRow codes;
  for (int y = 0; y < height; ++y) {
    encoder.encodeRow(frame.rows[y], y, dithering, codes);
    storeRow(codes, y, store);
  }
}
#else
// Pass 1 for one row: each component cut to 4 bits, the dropped bit rounding
// up where dithering is on and row index + column is odd.
void UnpackRow(const SourceRow& row, int rowIndex, bool dithering, uint8_t* red, uint8_t* green, uint8_t* blue) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<int16_t, decltype(d16)> dSigned;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t lanes = hn::Lanes(d16);
  const auto one = hn::Set(d16, 1);
  const auto fifteen = hn::Set(d16, 15);
  const auto thirtyOne = hn::Set(d16, 31);
  // Columns start at multiples of the lane count, an even number: a lane's
  // column parity is its own.
  const auto roundUp = dithering ? hn::Xor(hn::And(hn::Iota(d16, 0), one), hn::Set(d16, rowIndex & 1)) : hn::Zero(d16);
  uint16_t words[kRowPixels];
  std::memcpy(words, row.data(), sizeof words);  // little-endian words
  for (size_t x = 0; x < kRowPixels; x += lanes) {
    const auto word = hn::LoadU(d16, words + x);
    auto cut = [&](auto field) {
      const auto five = hn::And(field, thirtyOne);
      // A component of 15 stays 15 whatever its dropped bit.
      return hn::Min(hn::Add(hn::ShiftRight<1>(five), hn::And(roundUp, hn::And(five, one))), fifteen);
    };
    // Values up to 15: narrowing through the signed type keeps them.
    auto narrow = [&](auto v) { return hn::DemoteTo(d8, hn::BitCast(dSigned, v)); };
    hn::StoreU(narrow(cut(hn::ShiftRight<10>(word))), d8, red + x);
    hn::StoreU(narrow(cut(hn::ShiftRight<5>(word))), d8, green + x);
    hn::StoreU(narrow(cut(word)), d8, blue + x);
  }
}

// Transposes a 16 by 16 tile of bytes: `rows[i]` gives row i, and the result
// goes to `out` + j * outStride for column j. Four rounds of interleaving
// rows k and k + 8 turn rows into columns.
void TransposeTile(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride) {
  const hn::Full128<uint8_t> d;
  using V = hn::Vec128<uint8_t>;
  V v[kTile];
  for (int i = 0; i < kTile; ++i) v[i] = hn::LoadU(d, in + i * inStride);
  for (int round = 0; round < 4; ++round) {
    V t[kTile];
    for (int k = 0; k < kTile / 2; ++k) {
      t[2 * k] = hn::InterleaveLower(d, v[k], v[k + kTile / 2]);
      t[2 * k + 1] = hn::InterleaveUpper(d, v[k], v[k + kTile / 2]);
    }
    for (int k = 0; k < kTile; ++k) v[k] = t[k];
  }
  for (int j = 0; j < kTile; ++j) hn::StoreU(v[j], d, out + j * outStride);
}

// Encodes rows first to first + rowCount - 1 (at most one block) into
// `store`.
void EncodeBlock(const SourceFrame& frame, int first, int rowCount, bool dithering, FrameStore& store,
                 RowBlockEncoder::Scratch& s) {
  const hn::ScalableTag<uint8_t> d;
  const size_t rows = hn::Lanes(d);  // the block: one row per lane

  // Pass 1, then the block turned on its side, 16 rows at a time. Rows past
  // the frame's end are encoded as black and never stored.
  for (size_t group = 0; group < rows; group += kTile) {
    for (int i = 0; i < kTile; ++i) {
      const int y = first + static_cast<int>(group) + i;
      if (y < first + rowCount) {
        UnpackRow(frame.rows[y], y, dithering, s.rowRed[i], s.rowGreen[i], s.rowBlue[i]);
      } else {
        std::memset(s.rowRed[i], 0, kRowPixels);
        std::memset(s.rowGreen[i], 0, kRowPixels);
        std::memset(s.rowBlue[i], 0, kRowPixels);
      }
    }
    for (int x = 0; x < kRowPixels; x += kTile) {
      TransposeTile(&s.rowRed[0][x], kRowPixels, s.red + x * rows + group, rows);
      TransposeTile(&s.rowGreen[0][x], kRowPixels, s.green + x * rows + group, rows);
      TransposeTile(&s.rowBlue[0][x], kRowPixels, s.blue + x * rows + group, rows);
    }
  }

  const auto k0 = hn::Zero(d);
  const auto k1 = hn::Set(d, 1);
  const auto k5 = hn::Set(d, 5);
  const auto k7 = hn::Set(d, 7);
  const auto k8 = hn::Set(d, 8);
  const auto k10 = hn::Set(d, 10);
  const auto k12 = hn::Set(d, 12);
  const auto k15 = hn::Set(d, 15);
  const auto modifyBlue = hn::Set(d, kModifyBlue);
  const auto modifyRed = hn::Set(d, kModifyRed);
  const auto modifyGreen = hn::Set(d, kModifyGreen);
  auto absDiff = [](auto a, auto b) { return hn::Or(hn::SaturatedSub(a, b), hn::SaturatedSub(b, a)); };

  // Column 0: a dark (0/10) or bright (5/15) base colour, chosen by the sum
  // of the low three bits of the components; bit 3 of each picks its level.
  auto r = hn::Load(d, s.red);
  auto g = hn::Load(d, s.green);
  auto b = hn::Load(d, s.blue);
  const auto bright = hn::Gt(hn::Add(hn::Add(hn::And(r, k7), hn::And(g, k7)), hn::And(b, k7)), k12);
  const auto redHigh = hn::TestBit(r, k8), greenHigh = hn::TestBit(g, k8), blueHigh = hn::TestBit(b, k8);
  auto code = hn::Or(hn::Or(hn::IfThenElseZero(bright, k8), hn::IfThenElseZero(redHigh, hn::Set(d, 4))),
                     hn::Or(hn::IfThenElseZero(greenHigh, hn::Set(d, 2)), hn::IfThenElseZero(blueHigh, k1)));
  const auto level = hn::IfThenElseZero(bright, k5);
  auto tr = hn::Add(level, hn::IfThenElseZero(redHigh, k10));
  auto tg = hn::Add(level, hn::IfThenElseZero(greenHigh, k10));
  auto tb = hn::Add(level, hn::IfThenElseZero(blueHigh, k10));

  // Bit p of every code, gathered eight columns at a time into plane bytes.
  decltype(code) planeBits[kPlanes];
  auto gather = [&](int x) {
    for (int p = 0; p < kPlanes; ++p) {
      planeBits[p] = hn::Add(hn::Add(planeBits[p], planeBits[p]),
                             hn::IfThenElseZero(hn::TestBit(code, hn::Set(d, static_cast<uint8_t>(1 << p))), k1));
    }
    if ((x & 7) != 7) return;
    for (int p = 0; p < kPlanes; ++p) {
      hn::Store(planeBits[p], d, s.planes + (p * kPlaneBytes + x / 8) * rows);
      planeBits[p] = k0;
    }
  };
  for (auto& bits : planeBits) bits = k0;
  gather(0);

  for (int x = 1; x < kRowPixels; ++x) {
    r = hn::Load(d, s.red + x * rows);
    g = hn::Load(d, s.green + x * rows);
    b = hn::Load(d, s.blue + x * rows);
    const auto dr = absDiff(r, tr), dg = absDiff(g, tg), db = absDiff(b, tb);
    // The held component furthest from the pixel is replaced; ties: green
    // over red over blue.
    const auto blueWins = hn::And(hn::Gt(db, dg), hn::Gt(db, dr));
    const auto redWins = hn::AndNot(blueWins, hn::And(hn::Not(hn::Lt(dr, db)), hn::Gt(dr, dg)));
    const auto greenWins = hn::Not(hn::Or(blueWins, redWins));
    code = hn::IfThenElse(blueWins, hn::Add(b, modifyBlue),
                          hn::IfThenElse(redWins, hn::Add(r, modifyRed), hn::Add(g, modifyGreen)));
    tr = hn::IfThenElse(redWins, r, tr);
    tg = hn::IfThenElse(greenWins, g, tg);
    tb = hn::IfThenElse(blueWins, b, tb);
    // Pure white and pure black take the base colours 15 and 0, whatever is
    // held; the held colour is then the pixel itself.
    const auto white = hn::Eq(hn::And(hn::And(r, g), b), k15);
    const auto black = hn::Eq(hn::Or(hn::Or(r, g), b), k0);
    const auto jump = hn::Or(white, black);
    code = hn::IfThenElse(jump, hn::IfThenElseZero(white, k15), code);
    tr = hn::IfThenElse(jump, r, tr);
    tg = hn::IfThenElse(jump, g, tg);
    tb = hn::IfThenElse(jump, b, tb);
    gather(x);
  }

  // The planar rows turned upright again, 16 rows and 16 bytes at a time,
  // straight into the frame store.
  uint8_t tile[kTile * kTile];
  for (size_t group = 0; group < rows; group += kTile) {
    for (int k = 0; k < kPlanarRowBytes; k += kTile) {
      TransposeTile(s.planes + k * rows + group, rows, tile, kTile);
      for (int i = 0; i < kTile; ++i) {
        const int y = first + static_cast<int>(group) + i;
        if (y < first + rowCount) std::memcpy(store.bytes.data() + y * kPlanarRowBytes + k, tile + i * kTile, kTile);
      }
    }
  }
}

void EncodeFrame(const SourceFrame& frame, int height, bool dithering, FrameStore& store,
                 RowBlockEncoder::Scratch& scratch) {
  const int rows = static_cast<int>(hn::Lanes(hn::ScalableTag<uint8_t>()));
  for (int first = 0; first < height; first += rows) {
    EncodeBlock(frame, first, std::min(rows, height - first), dithering, store, scratch);
  }
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace avi2tessra
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace avi2tessra {
HWY_EXPORT(EncodeFrame);
}  // namespace avi2tessra

RowBlockEncoder::RowBlockEncoder() : scratch_(std::make_unique<Scratch>()) {}
RowBlockEncoder::~RowBlockEncoder() = default;

void RowBlockEncoder::encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store) {
  HWY_DYNAMIC_DISPATCH(avi2tessra::EncodeFrame)(frame, height, dithering, store, *scratch_);
}

std::vector<VectorTarget> availableVectorTargets() {
  std::vector<VectorTarget> targets;
  for (int64_t id : hwy::SupportedAndGeneratedTargets()) {
    if (id == HWY_EMU128 || id == HWY_SCALAR) continue;
    targets.push_back({id, hwy::TargetName(id)});
  }
  return targets;
}

VectorTarget chosenVectorTarget() {
  // The best of what the processor runs, as dispatch chooses it.
  const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
  const int64_t best = targets & -targets;
  return {best, hwy::TargetName(best)};
}

void forceVectorTarget(int64_t id) { hwy::SetSupportedTargetsForTest(id); }
#endif  // HWY_ONCE
