#include "ham/Ham6LineEncoder.h"

#include <bit>
#include <cstring>

#include "core/ByteOrder.h"
#include "ham/BaseColourTable.h"

void Ham6LineEncoder::unpackRow(const SourceRow& row, int rowIndex, bool dithering) {
  uint16_t words[kRowPixels];
  std::memcpy(words, row.data(), sizeof words);
  if constexpr (std::endian::native == std::endian::big) {
    for (uint16_t& word : words) word = pixelWordFromMemory(word);
  }
  const uint16_t ditherBit = dithering ? 1 : 0;
  const uint16_t rowParity = static_cast<uint16_t>(rowIndex & 1);
  for (int x = 0; x < kRowPixels; ++x) {
    const uint16_t word = words[x];
    // 1 where the dropped bit rounds up: dithering on, rowIndex + column odd.
    const uint16_t roundUp = ditherBit & (static_cast<uint16_t>(x) ^ rowParity);
    uint16_t r = (word >> 11) & 15;
    uint16_t g = (word >> 6) & 15;
    uint16_t b = (word >> 1) & 15;
    // A set dropped bit raises the component by one unless it is already 15.
    r = static_cast<uint16_t>(r + (roundUp & (word >> 10) & (r != 15)));
    g = static_cast<uint16_t>(g + (roundUp & (word >> 5) & (g != 15)));
    b = static_cast<uint16_t>(b + (roundUp & word & (b != 15)));
    red_[x] = static_cast<uint8_t>(r);
    green_[x] = static_cast<uint8_t>(g);
    blue_[x] = static_cast<uint8_t>(b);
  }
}

void Ham6LineEncoder::encodeRow(const SourceRow& row, int rowIndex, bool dithering, HamRow& codes) {
  unpackRow(row, rowIndex, dithering);

  // Column 0: a dark (0/10) or bright (5/15) base, chosen by the sum of the
  // low three bits of the components, with bit 3 of each choosing its level.
  int r = red_[0], g = green_[0], b = blue_[0];
  const bool bright = (r & 7) + (g & 7) + (b & 7) >= kBrightBaseLowBits;
  int code = (bright ? 8 : 0) | ((r & 8) >> 1) | ((g & 8) >> 2) | ((b & 8) >> 3);
  const HamColour base = kBaseColourTable[code];
  int tr = base.red, tg = base.green, tb = base.blue;
  codes[0] = static_cast<uint8_t>(kSetBaseColour + code);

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
    code = blueWins ? kModifyBlue + b : (redWins ? kModifyRed + r : kModifyGreen + g);
    tr = redWins ? r : tr;
    tg = greenWins ? g : tg;
    tb = blueWins ? b : tb;
    // Pure white and pure black jump there whatever the display holds: the
    // base colours 15 and 0.
    const bool white = (r & g & b) == 15;
    const bool black = (r | g | b) == 0;
    if (white | black) {
      code = kSetBaseColour + (white ? 15 : 0);
      tr = tg = tb = white ? 15 : 0;
    }
    codes[x] = static_cast<uint8_t>(code);
  }
}
