/*
 * Turns stored bitplanes back into colours: decodeStoredRow() unpacks a row into codes, and
 * decodeRow() runs them through applyHamCode(), each pixel after the first starting from the
 * colour the one before it left.
 */
#include "ham/Ham6Decoder.h"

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

void decodeRow(const HamRow& codes, HamColourRow& colours) {
  HamColour held = kBaseColourTable[0];
  // The chained assignment both shows the colour and holds it for the next pixel.
  for (int x = 0; x < kRowPixels; ++x) colours[x] = held = applyHamCode(held, codes[x]);
}

void decodeStoredRow(const FrameStore& frame, int y, HamColourRow& colours) {
  HamRow codes;
  unpackPlanarRow(rowAt(frame, y), codes);
  decodeRow(codes, colours);
}
