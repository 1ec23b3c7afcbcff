#ifndef AVI2TESSRA_HAM_HAMTYPES_H_
#define AVI2TESSRA_HAM_HAMTYPES_H_

#include <array>
#include <cstdint>

#include "core/Records.h"

// 320 HAM6 codes, 0 to 63: bits 5-4 the operation, bits 3-0 its value.
using HamRow = std::array<uint8_t, kRowPixels>;

// The operations, as the code's bits 5-4 in place: a code is the operation
// plus its 4-bit value.
constexpr uint8_t kSetBaseColour = 0;  // the value indexes the base colour table
constexpr uint8_t kModifyBlue = 16;
constexpr uint8_t kModifyRed = 32;
constexpr uint8_t kModifyGreen = 48;
constexpr uint8_t kOperationMask = 48;
constexpr uint8_t kValueMask = 15;

// A colour a HAM6 display holds, each component 0 to 15.
struct HamColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const HamColour&) const = default;
};

// The two ways a 4-bit component becomes an 8-bit channel, side by side so
// that every picture made from codes uses one of them:
// - the converter's live preview: times 16, the component in the upper
//   nibble (15 shows as 240), as the converter has always shown it;
// - the display itself (tessra play and export): times 17, so that 15 is
//   full brightness (255).

// 0x00RRGGBB with each channel a 4-bit component times 16.
inline uint32_t previewColour(uint32_t red, uint32_t green, uint32_t blue) {
  return (red << 20) | (green << 12) | (blue << 4);
}
inline uint32_t previewColour(HamColour colour) { return previewColour(colour.red, colour.green, colour.blue); }

// The 8-bit channel a display shows for a 4-bit component.
constexpr uint8_t displayChannel(uint8_t component) { return static_cast<uint8_t>(component * 17); }
// 0x00RRGGBB with each channel a 4-bit component times 17.
inline uint32_t displayColour(HamColour colour) {
  return uint32_t{displayChannel(colour.red)} << 16 | uint32_t{displayChannel(colour.green)} << 8 |
         displayChannel(colour.blue);
}

#endif  // AVI2TESSRA_HAM_HAMTYPES_H_
