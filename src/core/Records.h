#ifndef AVI2TESSRA_CORE_RECORDS_H_
#define AVI2TESSRA_CORE_RECORDS_H_

// The records every layer shares: a source row and frame, and the audio
// blocks of one frame. Includes nothing of the project's own.

#include <array>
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

// A frame's source rows in the upright picture's order, row 0 at the top.
struct SourceFrame {
  alignas(64) std::array<SourceRow, kMaxHeight> rows{};
  // The same rows at 8 bits a component, when the source had more than 5
  // bits and they were kept; then `rows` is not filled. Empty otherwise.
  std::vector<RgbRow> fullColour;
};

// One frame's share of the sound per channel, signed 8-bit samples in time
// order. Both blocks exist whatever the channel count.
struct AudioBlocks {
  std::vector<int8_t> left;
  std::vector<int8_t> right;
};

#endif  // AVI2TESSRA_CORE_RECORDS_H_
