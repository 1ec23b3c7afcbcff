#ifndef AVI2TESSRA_HAM_HAMTYPES_H_
#define AVI2TESSRA_HAM_HAMTYPES_H_

#include <array>
#include <cstdint>

constexpr int kRowPixels = 320;
constexpr int kSourceRowBytes = 640;
constexpr int kPlanes = 6;
constexpr int kPlaneBytes = kRowPixels / 8;         // 40
constexpr int kPlanarRowBytes = kPlanes * kPlaneBytes;  // 240
constexpr int kMaxHeight = 216;

// One row of source pixels: 320 little-endian 16-bit words in RGB 5:5:5,
// pixel 0 leftmost. Bit 15 of a word is ignored.
using SourceRow = std::array<uint8_t, kSourceRowBytes>;

// 320 HAM6 codes, 0 to 63: bits 5-4 the operation (0 base colour, 1 modify
// blue, 2 modify red, 3 modify green), bits 3-0 its value.
using HamRow = std::array<uint8_t, kRowPixels>;

// A colour a HAM6 display holds, each component 0 to 15.
struct HamColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const HamColour&) const = default;
};

// 0x00RRGGBB with each channel a 4-bit component times 16.
inline uint32_t previewColour(uint32_t red, uint32_t green, uint32_t blue) {
  return (red << 20) | (green << 12) | (blue << 4);
}

#endif  // AVI2TESSRA_HAM_HAMTYPES_H_
