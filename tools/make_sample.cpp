// Writes the bundled demo input: a moving colour test pattern as an AVI of
// 320 by 200 RGB 5:5:5 frames at 25 frames per second, and a matching 8-bit
// mono WAV at 11025 Hz.
//
//   make_sample VIDEO.avi SOUND.wav [FRAMES]

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "RiffBuilder.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kFramesPerSecond = 25;
constexpr int kSampleRate = 11025;

// Colour bars that slide left, over a vertical brightness ramp, with a white
// square bouncing across them.
uint16_t patternPixel(int x, int y, int frame) {
  int bar = ((x + frame * 4) / 40) % 8;
  int level = 8 + (23 * (kHeight - 1 - y)) / (kHeight - 1);
  int r = (bar & 4) ? level : 0, g = (bar & 2) ? level : 0, b = (bar & 1) ? level : 0;
  int squareX = std::abs((frame * 6) % 560 - 280);
  int squareY = 60 + static_cast<int>(40 * std::sin(frame * 0.2));
  if (x >= squareX && x < squareX + 40 && y >= squareY && y < squareY + 40) r = g = b = 31;
  return static_cast<uint16_t>((r << 10) | (g << 5) | b);
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_sample VIDEO.avi SOUND.wav [FRAMES]\n");
    return 2;
  }
  int frames = argc > 3 ? std::atoi(argv[3]) : 100;

  AviParameters parameters;
  parameters.totalFrames = static_cast<uint32_t>(frames);
  parameters.height = kHeight;
  parameters.formatHeight = kHeight;
  RiffBuilder avi = aviHeader(parameters);
  std::vector<uint8_t> frame(kWidth * kHeight * 2);
  for (int f = 0; f < frames; ++f) {
    // Bottom row first, as uncompressed AVI frames are stored.
    size_t at = 0;
    for (int y = kHeight - 1; y >= 0; --y) {
      for (int x = 0; x < kWidth; ++x) {
        uint16_t word = patternPixel(x, y, f);
        frame[at++] = static_cast<uint8_t>(word);
        frame[at++] = static_cast<uint8_t>(word >> 8);
      }
    }
    avi.chunk("00dc", frame);
  }

  std::vector<uint8_t> samples(static_cast<size_t>(kSampleRate) * frames / kFramesPerSecond + 64);
  for (size_t i = 0; i < samples.size(); ++i) {
    double tone = std::sin(2 * M_PI * 440.0 * i / kSampleRate);
    samples[i] = static_cast<uint8_t>(128 + std::lround(100 * tone));
  }

  if (!writeFile(argv[1], avi.bytes()) || !writeFile(argv[2], wavFile(kSampleRate, 1, samples))) {
    std::perror("make_sample");
    return 1;
  }
  return 0;
}
