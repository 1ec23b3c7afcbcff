#ifndef AVI2TESSRA_TESTS_SUPPORT_SMALLVIDEO_H_
#define AVI2TESSRA_TESTS_SUPPORT_SMALLVIDEO_H_

// A four-row video whose HAM6 codes are worked out by hand, and the sound
// that goes with it, for checking whole output files byte by byte.

#include <cstdint>
#include <vector>

#include "ExpectedOutput.h"
#include "RiffBuilder.h"

namespace small_video {

constexpr uint16_t kRed = 0x7C00;    // fields (31, 0, 0): (15, 0, 0)
constexpr uint16_t kWhite = 0x7FFF;  // (15, 15, 15)
constexpr uint16_t kGrey = 0x2529;   // fields (9, 9, 9): (4, 4, 4), dropped bits set
constexpr uint16_t kBlack = 0x0000;
constexpr int kHeight = 4;

// Rows top to bottom: red, white, grey, black.
inline const uint16_t kRows[kHeight] = {kRed, kWhite, kGrey, kBlack};

// `frames` frame chunks (stored bottom row first) and a main header counting
// `totalFrames`.
inline std::vector<uint8_t> avi(int frames, uint32_t totalFrames) {
  AviParameters p;
  p.totalFrames = totalFrames;
  p.height = p.formatHeight = kHeight;
  RiffBuilder b = aviHeader(p);
  std::vector<uint8_t> frame;
  for (int y = kHeight - 1; y >= 0; --y) append(frame, solidRow(kRows[y]));
  for (int f = 0; f < frames; ++f) b.chunk("00dc", frame);
  return b.bytes();
}

// The planar rows of one frame, top row first.
inline std::vector<uint8_t> frameRows(bool dithering) {
  std::vector<uint8_t> rows;
  append(rows, referencePlanes(codeRow({4, 47}, {48})));
  append(rows, referencePlanes(codeRow({}, {15})));
  // Row 2 is even: with dithering the odd columns round (4, 4, 4) up to (5, 5, 5).
  append(rows, referencePlanes(dithering ? codeRow({0, 53, 36, 21}, {52, 53}) : codeRow({0, 52, 36, 20}, {52})));
  append(rows, referencePlanes(codeRow({}, {0})));
  return rows;
}

// The WAV's sample bytes, distinct for a long stretch.
inline std::vector<uint8_t> samples(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// The audio blocks of `frames` frames fetched from `wav` from offset 50 on.
inline std::vector<std::vector<uint8_t>> audioBlocks(const std::vector<uint8_t>& wav, int frames, int samplesPerFrame,
                                                     int channels) {
  std::vector<std::vector<uint8_t>> blocks;
  size_t at = 50;
  // Past the end of the file the sound is silent: the signed sample 0.
  auto next = [&] { return static_cast<uint8_t>(at < wav.size() ? wav[at] ^ 0x80 : 0); };
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> left, right;
    for (int i = 0; i < samplesPerFrame; ++i) {
      left.push_back(next());
      ++at;
      if (channels == 2) {
        right.push_back(next());
        ++at;
      }
    }
    blocks.push_back(left);
    if (channels == 2) blocks.push_back(right);
  }
  return blocks;
}

}  // namespace small_video

#endif  // AVI2TESSRA_TESTS_SUPPORT_SMALLVIDEO_H_
