#ifndef AVI2TESSRA_CORE_RECORDS_H_
#define AVI2TESSRA_CORE_RECORDS_H_

// The records every layer shares: a source row and frame, an encoded frame
// as the file stores it, and the audio blocks of one frame. Includes nothing
// of the project's own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kRowPixels = 320;
constexpr int kSourceRowBytes = 2 * kRowPixels;  // 640
constexpr int kMaxHeight = 216;

// One row of source pixels: 320 little-endian 16-bit words in RGB 5:5:5,
// pixel 0 leftmost. Bit 15 of a word is ignored.
using SourceRow = std::array<uint8_t, kSourceRowBytes>;

// One pixel at 8 bits a component, and a row of them.
struct RgbPixel {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const RgbPixel&) const = default;
};
using RgbRow = std::array<RgbPixel, kRowPixels>;
static_assert(sizeof(RgbRow) == 3 * kRowPixels, "an RgbRow is laid out as FFmpeg's rgb24");

// A frame's source rows in the upright picture's order, row 0 at the top:
// RGB 5:5:5 rows, or, when the source had more than 5 bits a component and
// they were kept, 8-bit rows instead. The encoders read rows 0 to the
// height - 1 of whichever the frame holds.
struct SourceFrame {
  SourceFrame() = default;
  // With `rowCount` black 5:5:5 rows.
  explicit SourceFrame(int rowCount) : rows(static_cast<size_t>(rowCount)) {}

  std::vector<SourceRow> rows;
  std::vector<RgbRow> fullColour;  // empty unless the frame holds 8-bit rows
};

constexpr int kPlanes = 6;
constexpr int kPlaneBytes = kRowPixels / 8;             // 40
constexpr int kPlanarRowBytes = kPlanes * kPlaneBytes;  // 240

// The encoded frame as rows of six bitplanes, indexed by the upright row
// index (0 at the top). Row y occupies bytes 240y to 240y + 239; within it
// plane p (bit p of every code) takes bytes 40p to 40p + 39, the leftmost
// pixel of each byte in its most significant bit.
//
// Created zero-filled and never cleared: every frame overwrites the rows it
// uses before they are read, and rows at or below the height stay zero.
struct FrameStore {
  alignas(64) std::array<uint8_t, kMaxHeight * kPlanarRowBytes> bytes{};
};

// The 240 bytes of row `rowIndex`. REQUIRES: 0 <= rowIndex < 216.
inline const uint8_t* rowAt(const FrameStore& store, int rowIndex) {
  return store.bytes.data() + rowIndex * kPlanarRowBytes;
}

// The sound rates a Tessra file can carry: its header holds the period of
// the 3579545 Hz audio clock in 16 bits, and the rate itself in 16.
constexpr int kLowestSoundRate = 110;
constexpr int kHighestSoundRate = 32767;

// One frame's share of the sound per channel, signed 8-bit samples in time
// order. Both blocks exist whatever the channel count.
struct AudioBlocks {
  std::vector<int8_t> left;
  std::vector<int8_t> right;
};

#endif  // AVI2TESSRA_CORE_RECORDS_H_
