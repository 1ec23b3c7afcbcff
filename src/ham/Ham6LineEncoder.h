#ifndef AVI2TESSRA_HAM_HAM6LINEENCODER_H_
#define AVI2TESSRA_HAM_HAM6LINEENCODER_H_

#include <array>
#include <cstdint>

#include "ham/BaseColourTable.h"
#include "ham/HamTypes.h"

// Turns a row of RGB 5:5:5 pixels into HAM6 codes.
//
// Pass 1 cuts every component to 4 bits: the lowest bit is dropped, or, with
// dithering on, rounded half up on the pixels where row index + column is odd
// (a checkerboard fixed to the upright picture). Pass 2 chooses the codes left
// to right: column 0 takes a base colour; every later pixel jumps to black or
// white when it is exactly that, and otherwise replaces the held component
// that lies furthest from it (ties: green over red over blue).
//
// A PixelSink is any callable taking (int column, int rowIndex, uint32_t
// previewColour). It is called inline once per pixel, in column order, right
// after the pixel's code is chosen, with the colour the display then holds.
class Ham6LineEncoder {
 public:
  // Encodes `row`, whose place in the upright picture is `rowIndex` (0 at the
  // top), into hamRow(), reporting all 320 pixels to `sink`.
  template <typename PixelSink>
  const HamRow& encodeRow(const SourceRow& row, int16_t rowIndex, bool dithering,
                          PixelSink&& sink);

  const HamRow& hamRow() const { return ham_; }

 private:
  // Pass 1: fills the three component rows with 4-bit values.
  void unpackRow(const SourceRow& row, int16_t rowIndex, bool dithering);

  alignas(64) std::array<uint8_t, kRowPixels> red_{};
  alignas(64) std::array<uint8_t, kRowPixels> green_{};
  alignas(64) std::array<uint8_t, kRowPixels> blue_{};
  alignas(64) HamRow ham_{};
};

template <typename PixelSink>
const HamRow& Ham6LineEncoder::encodeRow(const SourceRow& row, int16_t rowIndex,
                                         bool dithering, PixelSink&& sink) {
  unpackRow(row, rowIndex, dithering);

  // Column 0: a dark (0/10) or bright (5/15) base, chosen by the sum of the
  // low three bits of the components, with bit 3 of each choosing its level.
  int r = red_[0], g = green_[0], b = blue_[0];
  int code = ((r & 7) + (g & 7) + (b & 7) < 13 ? 0 : 8) | ((r & 8) >> 1) | ((g & 8) >> 2) | ((b & 8) >> 3);
  const HamColour base = kBaseColourTable[code];
  int tr = base.red, tg = base.green, tb = base.blue;
  ham_[0] = static_cast<uint8_t>(code);
  sink(0, rowIndex, previewColour(tr, tg, tb));

  // Written as selections rather than branches: on real pictures which
  // component wins changes from pixel to pixel and would defeat prediction.
  for (int x = 1; x < kRowPixels; ++x) {
    r = red_[x];
    g = green_[x];
    b = blue_[x];
    const int dr = r > tr ? r - tr : tr - r;
    const int dg = g > tg ? g - tg : tg - g;
    const int db = b > tb ? b - tb : tb - b;
    const bool blueWins = db > dg && db > dr;
    const bool redWins = !blueWins && dr >= db && dr > dg;
    const bool greenWins = !blueWins && !redWins;
    code = blueWins ? 16 + b : (redWins ? 32 + r : 48 + g);
    tr = redWins ? r : tr;
    tg = greenWins ? g : tg;
    tb = blueWins ? b : tb;
    // Pure white and pure black jump there whatever the display holds.
    const bool white = (r & g & b) == 15;
    const bool black = (r | g | b) == 0;
    if (white | black) {
      code = white ? 15 : 0;
      tr = tg = tb = code;
    }
    ham_[x] = static_cast<uint8_t>(code);
    sink(x, rowIndex, previewColour(tr, tg, tb));
  }
  return ham_;
}

#endif  // AVI2TESSRA_HAM_HAM6LINEENCODER_H_
