#ifndef AVI2TESSRA_CORE_RECORDS_H_
#define AVI2TESSRA_CORE_RECORDS_H_

// The records every layer shares: the stream's parameters, a source row, a
// RIFF chunk header and the audio blocks of one frame. Includes nothing of
// the project's own.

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

// A RIFF tag: the four bytes read, up to the first zero byte.
struct Tag {
  char chars[4] = {0, 0, 0, 0};
  uint8_t length = 0;

  // True only for a full four-character tag equal to `text`, case included.
  bool is(const char (&text)[5]) const {
    return length == 4 && chars[0] == text[0] && chars[1] == text[1] && chars[2] == text[2] && chars[3] == text[3];
  }
};

// A chunk's tag and its size, the 32-bit little-endian field held signed.
struct ChunkHeader {
  Tag tag;
  int32_t size = 0;
};

// The parameters of one conversion. Every field is set once, before the frame
// loop starts, and stays fixed for the rest of the run.
struct StreamInfo {
  // From the AVI main header and the first video stream's format.
  int16_t framesPerSecond = 0;
  int32_t totalFrames = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t bitDepth = 0;
  // A negative height in the video format marks frames stored top row first.
  bool topDown = false;

  // From the WAV header.
  int16_t sampleRate = 0;
  int16_t channels = 0;

  // Derived from the two rates by deriveAudioTiming().
  int16_t samplesPerFrame = 0;
  int16_t audioPeriod = 0;

  bool dithering = true;
};

// One frame's share of the sound per channel, signed 8-bit samples in time
// order. Both blocks exist whatever the channel count.
struct AudioBlocks {
  std::vector<int8_t> left;
  std::vector<int8_t> right;
};

#endif  // AVI2TESSRA_CORE_RECORDS_H_
