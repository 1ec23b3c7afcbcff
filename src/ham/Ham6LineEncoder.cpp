#include "ham/Ham6LineEncoder.h"

#include <bit>
#include <cstring>

void Ham6LineEncoder::unpackRow(const SourceRow& row, int16_t rowIndex, bool dithering) {
  uint16_t words[kRowPixels];
  std::memcpy(words, row.data(), sizeof words);
  if constexpr (std::endian::native == std::endian::big) {
    for (uint16_t& word : words) word = static_cast<uint16_t>((word >> 8) | (word << 8));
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
