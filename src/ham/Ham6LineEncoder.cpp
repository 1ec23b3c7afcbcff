#include "ham/Ham6LineEncoder.h"

void Ham6LineEncoder::unpackRow(const SourceRow& row, int16_t rowIndex, bool dithering) {
  // Rounding up applies where rowIndex + column is odd: with rowIndex odd that
  // is every even column, and the other way round.
  const unsigned firstOdd = (rowIndex & 1) ? 0u : 1u;
  for (unsigned x = 0; x < kRowPixels; ++x) {
    unsigned word = row[2 * x] | (row[2 * x + 1] << 8);
    unsigned r = (word >> 11) & 15;
    unsigned g = (word >> 6) & 15;
    unsigned b = (word >> 1) & 15;
    unsigned roundUp = dithering && ((x & 1) == firstOdd) ? 1u : 0u;
    // The dropped bit raises a component by one unless it is already 15.
    r += roundUp & (word >> 10) & (r != 15);
    g += roundUp & (word >> 5) & (g != 15);
    b += roundUp & word & (b != 15);
    red_[x] = static_cast<uint8_t>(r);
    green_[x] = static_cast<uint8_t>(g);
    blue_[x] = static_cast<uint8_t>(b);
  }
}
