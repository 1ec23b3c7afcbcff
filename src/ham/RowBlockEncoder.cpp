// The row-block encoder, compiled once for every vector instruction set the
// build targets (Highway's foreach_target), and dispatched to at run time.

#include "ham/RowBlockEncoder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "ham/BaseColourTable.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/PlaneInterleaver.h"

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
  // The block's source bytes column by column: byte j * rows + i is byte j
  // of row i's 640.
  alignas(64) uint8_t source[kSourceRowBytes * kMaxBlockRows];
  // The block's codes column by column: byte x * rows + i is row i's code x.
  alignas(64) uint8_t codes[kRowPixels * kMaxBlockRows];
  // One group of 16 rows' codes turned upright again, row by row.
  alignas(64) uint8_t rowCodes[kTile][kRowPixels];
  // Stands in for the rows past the frame's last.
  alignas(64) uint8_t zeroRow[kSourceRowBytes] = {};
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
// Transposes a 16 by 16 tile of bytes: `rows[i]` gives row i, and the result
// goes to `out` + j * outStride for column j. Four rounds of interleaving
// rows k and k + 8 turn rows into columns.
void TransposeTile(const uint8_t* const* rows, uint8_t* out, size_t outStride) {
  const hn::Full128<uint8_t> d;
  using V = hn::Vec128<uint8_t>;
  V v[kTile];
  for (int i = 0; i < kTile; ++i) v[i] = hn::LoadU(d, rows[i]);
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

// Packs the 320 codes of one row into its six planes: bit p of every code,
// the leftmost pixel of each byte in its top bit.
void PackPlanes(const uint8_t* codes, uint8_t* planes) {
  const hn::ScalableTag<uint8_t> d;
  const hn::Repartition<uint16_t, decltype(d)> d16;
  const hn::Repartition<int8_t, decltype(d)> dSigned;
  const size_t lanes = hn::Lanes(d);
  // Mask bits come out lowest lane first; with each group of eight lanes
  // reversed, the leftmost pixel lands in the top bit.
  alignas(16) static constexpr uint8_t kReverseEights[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
  const auto reverse = hn::LoadDup128(d, kReverseEights);
  const auto zero = hn::Zero(dSigned);
  for (size_t x = 0; x < kRowPixels; x += lanes) {
    const auto code = hn::BitCast(d16, hn::TableLookupBytes(hn::LoadU(d, codes + x), reverse));
    uint8_t* out = planes + x / 8;
    // Bit p moved to the top of its byte (the 16-bit shift spills only into
    // the bits below the other byte's top).
    auto store = [&](auto shifted, int plane) {
      hn::StoreMaskBits(dSigned, hn::Lt(hn::BitCast(dSigned, shifted), zero), out + plane * kPlaneBytes);
    };
    store(hn::ShiftLeft<7>(code), 0);
    store(hn::ShiftLeft<6>(code), 1);
    store(hn::ShiftLeft<5>(code), 2);
    store(hn::ShiftLeft<4>(code), 3);
    store(hn::ShiftLeft<3>(code), 4);
    store(hn::ShiftLeft<2>(code), 5);
  }
}

// Turns the block of `rows` rows from `first` on its side into
// `s.source`, 16 rows at a time. Rows from `last` on (past the frame's end)
// read as black.
void TurnBlockOnItsSide(const SourceFrame& frame, int first, int last, size_t rows, RowBlockEncoder::Scratch& s) {
  const uint8_t* rowStart[kTile];
  for (size_t group = 0; group < rows; group += kTile) {
    for (int i = 0; i < kTile; ++i) {
      const int y = first + static_cast<int>(group) + i;
      rowStart[i] = y < last ? frame.rows[y].data() : s.zeroRow;
    }
    for (int j = 0; j < kSourceRowBytes; j += kTile) {
      TransposeTile(rowStart, s.source + j * rows + group, rows);
      for (const uint8_t*& start : rowStart) start += kTile;
    }
  }
}

// Encodes the block in `s.source`, whose lane i holds row first + i, into
// `s.codes`, column by column: both passes of Ham6LineEncoder, one lane a
// row.
void EncodeColumns(int first, bool dithering, RowBlockEncoder::Scratch& s) {
  const hn::ScalableTag<uint8_t> d;
  const hn::Repartition<int8_t, decltype(d)> di;
  const size_t rows = hn::Lanes(d);
  using VI = hn::Vec<decltype(di)>;
  const hn::Repartition<uint16_t, decltype(d)> d16;
  const VI k0 = hn::Zero(di), k1 = hn::Set(di, 1), k3 = hn::Set(di, 3), k7 = hn::Set(di, 7), k15 = hn::Set(di, 15);
  const VI modifyBlue = hn::Set(di, kModifyBlue), modifyRed = hn::Set(di, kModifyRed);
  const VI modifyGreen = hn::Set(di, kModifyGreen);
  // A 5-bit field masked with 30 loses its low bit, and then halves to the
  // cut value; masked with 31 it keeps it, and halving rounds up. Where row
  // index + column is odd and dithering is on, the mask is 31. Lane i holds
  // row first + i.
  alignas(64) int8_t evenColumnMask[kMaxBlockRows];
  for (size_t i = 0; i < rows; ++i) evenColumnMask[i] = static_cast<int8_t>(dithering && ((first + i) & 1) ? 31 : 30);
  const VI keepEven = hn::Load(di, evenColumnMask);
  const VI keepOdd = dithering ? hn::Xor(keepEven, k1) : keepEven;
  // 16-bit shifts move bits between the two bytes of a lane pair; the masks
  // after them clear what crossed.
  auto shiftRight = [&](auto v, auto count) {
    return hn::BitCast(di, hn::ShiftRight<decltype(count)::value>(hn::BitCast(d16, v)));
  };

  // Pass 1 for one column: the word's three 5-bit fields cut to 4 bits.
  auto unpack = [&](int x, VI& r, VI& g, VI& b) {
    const VI lo = hn::BitCast(di, hn::Load(d, s.source + (2 * x) * rows));
    const VI hi = hn::BitCast(di, hn::Load(d, s.source + (2 * x + 1) * rows));
    const VI keep = (x & 1) ? keepOdd : keepEven;
    // Halved with rounding up; only 31 rounded up would pass 15.
    auto cut = [&](VI fiveBits) {
      return hn::Min(hn::BitCast(di, hn::AverageRound(hn::BitCast(d, hn::And(fiveBits, keep)), hn::Zero(d))), k15);
    };
    r = cut(shiftRight(hi, std::integral_constant<int, 2>()));
    const VI greenHigh = hn::BitCast(di, hn::ShiftLeft<3>(hn::BitCast(d16, hn::And(hi, k3))));
    g = cut(hn::Or(greenHigh, hn::And(shiftRight(lo, std::integral_constant<int, 5>()), k7)));
    b = cut(lo);
  };

  // Column 0: a dark (0/10) or bright (5/15) base colour, chosen by the sum
  // of the low three bits of the components; bit 3 of each picks its level.
  VI r, g, b;
  unpack(0, r, g, b);
  const VI k8 = hn::Set(di, 8), k10 = hn::Set(di, 10);
  const auto bright =
      hn::Gt(hn::Add(hn::Add(hn::And(r, k7), hn::And(g, k7)), hn::And(b, k7)), hn::Set(di, kBrightBaseLowBits - 1));
  const auto redHigh = hn::TestBit(r, k8), greenHigh = hn::TestBit(g, k8), blueHigh = hn::TestBit(b, k8);
  VI code = hn::Or(hn::Or(hn::IfThenElseZero(bright, k8), hn::IfThenElseZero(redHigh, hn::Set(di, 4))),
                   hn::Or(hn::IfThenElseZero(greenHigh, hn::Set(di, 2)), hn::IfThenElseZero(blueHigh, k1)));
  const VI level = hn::IfThenElseZero(bright, hn::Set(di, 5));
  VI tr = hn::Add(level, hn::IfThenElseZero(redHigh, k10));
  VI tg = hn::Add(level, hn::IfThenElseZero(greenHigh, k10));
  VI tb = hn::Add(level, hn::IfThenElseZero(blueHigh, k10));
  hn::Store(hn::BitCast(d, code), d, s.codes);

  for (int x = 1; x < kRowPixels; ++x) {
    unpack(x, r, g, b);
    const VI dr = hn::Abs(hn::Sub(r, tr)), dg = hn::Abs(hn::Sub(g, tg)), db = hn::Abs(hn::Sub(b, tb));
    // The held component furthest from the pixel is replaced; ties: green
    // over red over blue.
    const auto blueWins = hn::And(hn::Gt(db, dg), hn::Gt(db, dr));
    const auto redWins = hn::AndNot(blueWins, hn::AndNot(hn::Lt(dr, db), hn::Gt(dr, dg)));
    const auto greenWins = hn::Not(hn::Or(blueWins, redWins));
    code = hn::IfThenElse(blueWins, hn::Add(b, modifyBlue),
                          hn::IfThenElse(redWins, hn::Add(r, modifyRed), hn::Add(g, modifyGreen)));
    tr = hn::IfThenElse(redWins, r, tr);
    tg = hn::IfThenElse(greenWins, g, tg);
    tb = hn::IfThenElse(blueWins, b, tb);
    // Pure white and pure black (the component sums 45 and 0) take the base
    // colours 15 and 0, whatever is held: the code and the held components
    // are then the pixel's own components.
    const VI sum = hn::Add(hn::Add(r, g), b);
    const auto jump = hn::Or(hn::Eq(sum, k0), hn::Eq(sum, hn::Set(di, 45)));
    code = hn::IfThenElse(jump, r, code);
    tr = hn::IfThenElse(jump, r, tr);
    tg = hn::IfThenElse(jump, g, tg);
    tb = hn::IfThenElse(jump, b, tb);
    hn::Store(hn::BitCast(d, code), d, s.codes + x * rows);
  }
}

// Turns the codes in `s.codes` upright again, 16 rows at a time, and packs
// rows `first` to `last` - 1 into the frame store's planes.
void StoreBlockUpright(int first, int last, size_t rows, FrameStore& store, RowBlockEncoder::Scratch& s) {
  const uint8_t* columnStart[kTile];
  for (size_t group = 0; group < rows && first + static_cast<int>(group) < last; group += kTile) {
    for (int x = 0; x < kRowPixels; x += kTile) {
      for (int j = 0; j < kTile; ++j) columnStart[j] = s.codes + (x + j) * rows + group;
      TransposeTile(columnStart, &s.rowCodes[0][x], kRowPixels);
    }
    for (int i = 0; i < kTile && first + static_cast<int>(group) + i < last; ++i) {
      PackPlanes(s.rowCodes[i], store.bytes.data() + (first + group + i) * kPlanarRowBytes);
    }
  }
}

// Encodes rows first to first + rowCount - 1 (at most one block: a row a
// lane) into `store`.
void EncodeBlock(const SourceFrame& frame, int first, int rowCount, bool dithering, FrameStore& store,
                 RowBlockEncoder::Scratch& s) {
  const size_t rows = hn::Lanes(hn::ScalableTag<uint8_t>());
  TurnBlockOnItsSide(frame, first, first + rowCount, rows, s);
  EncodeColumns(first, dithering, s);
  StoreBlockUpright(first, first + rowCount, rows, store, s);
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
#endif  // HWY_ONCE
