#ifndef AVI2TESSRA_HAM_BASECOLOURTABLE_H_
#define AVI2TESSRA_HAM_BASECOLOURTABLE_H_

#include <array>
#include <cstdint>

#include "ham/HamTypes.h"

// The 16 fixed colours that the HAM6 codes 0 to 15 stand for. Bit 3 of the
// index adds 5 to all three components; bits 2, 1 and 0 add 10 to red, green
// and blue. The table is implied by the format and never stored in a file.
constexpr HamColour baseColour(int index) {
  uint8_t bright = (index & 8) ? 5 : 0;
  return HamColour{static_cast<uint8_t>(bright + ((index & 4) ? 10 : 0)),
                   static_cast<uint8_t>(bright + ((index & 2) ? 10 : 0)),
                   static_cast<uint8_t>(bright + ((index & 1) ? 10 : 0))};
}

inline constexpr std::array<HamColour, 16> kBaseColourTable = [] {
  std::array<HamColour, 16> table{};
  for (int i = 0; i < 16; ++i) table[i] = baseColour(i);
  return table;
}();

// The greedy encoders' first pixel of a row takes a bright base colour (bit
// 3 set: 5 over each level) when the low three bits of its 4-bit components
// (0 to 21 together) sum to at least this. It is part of the output, byte
// for byte: avi2tessra has always encoded with it.
constexpr int kBrightBaseLowBits = 13;

#endif  // AVI2TESSRA_HAM_BASECOLOURTABLE_H_
