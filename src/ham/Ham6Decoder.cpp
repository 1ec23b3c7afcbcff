#include "ham/Ham6Decoder.h"

#include <array>

#include "ham/BaseColourTable.h"

HamColour applyHamCode(HamColour held, uint8_t code) {
  const uint8_t value = code & kValueMask;
  switch (code & kOperationMask) {
    case kSetBaseColour: return kBaseColourTable[value];
    case kModifyBlue: held.blue = value; return held;
    case kModifyRed: held.red = value; return held;
    default: held.green = value; return held;
  }
}

void unpackPlanarRow(const uint8_t* planes, HamRow& codes) {
  for (int x = 0; x < kRowPixels; ++x) {
    const int byte = x / 8;
    const int bit = 7 - x % 8;
    uint8_t code = 0;
    // Pixel 10 lies in byte 1, bit 5, of every plane.
    for (int p = 0; p < kPlanes; ++p) code |= static_cast<uint8_t>(((planes[p * kPlaneBytes + byte] >> bit) & 1) << p);
    codes[x] = code;
  }
}

namespace {

// applyHamCode() as a table, on a colour packed red | green << 8 | blue
// << 16: what each code keeps of the held colour and what it puts in. The
// operation of a code is as good as random along a row of photograph, so a
// branch on it would be mispredicted at every other pixel.
struct CodeEffect {
  uint32_t keep, put;
};

constexpr uint32_t packed(const HamColour& c) {
  return uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16;
}

constexpr std::array<CodeEffect, 64> kCodeEffects = [] {
  std::array<CodeEffect, 64> effects{};
  for (uint32_t value = 0; value < 16; ++value) {
    effects[kSetBaseColour + value] = {0, packed(kBaseColourTable[value])};
    effects[kModifyBlue + value] = {0x00FFFF, value << 16};
    effects[kModifyRed + value] = {0xFFFF00, value};
    effects[kModifyGreen + value] = {0xFF00FF, value << 8};
  }
  return effects;
}();

}  // namespace

void decodeRow(const HamRow& codes, HamColourRow& colours) {
  uint32_t held = packed(kBaseColourTable[0]);
  for (int x = 0; x < kRowPixels; ++x) {
    const CodeEffect& effect = kCodeEffects[codes[x] & 63];
    held = (held & effect.keep) | effect.put;
    colours[x] = HamColour{static_cast<uint8_t>(held), static_cast<uint8_t>(held >> 8), static_cast<uint8_t>(held >> 16)};
  }
}

void decodeStoredRow(const FrameStore& frame, int y, HamColourRow& colours) {
  HamRow codes;
  unpackPlanarRow(rowAt(frame, y), codes);
  decodeRow(codes, colours);
}
