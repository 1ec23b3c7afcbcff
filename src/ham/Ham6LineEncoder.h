#ifndef AVI2TESSRA_HAM_HAM6LINEENCODER_H_
#define AVI2TESSRA_HAM_HAM6LINEENCODER_H_

#include <array>
#include <cstdint>

#include "ham/HamTypes.h"

// Turns a row of RGB 5:5:5 pixels into HAM6 codes, one pixel after another:
// the reference that the row-block encoder must match byte for byte, and the
// encoder on processors without a vector unit it can use.
//
// Pass 1 cuts every component to 4 bits: the lowest bit is dropped, or, with
// dithering on, rounded half up on the pixels where row index + column is odd
// (a checkerboard fixed to the upright picture). Pass 2 chooses the codes left
// to right: column 0 takes a base colour; every later pixel jumps to black or
// white when it is exactly that, and otherwise replaces the held component
// that lies furthest from it (ties: green over red over blue).
class Ham6LineEncoder {
 public:
  // Encodes `row`, whose place in the upright picture is `rowIndex` (0 at the
  // top), into `codes`.
  void encodeRow(const SourceRow& row, int rowIndex, bool dithering, HamRow& codes);

 private:
  // Pass 1: fills the three component rows with 4-bit values.
  void unpackRow(const SourceRow& row, int rowIndex, bool dithering);

  alignas(64) std::array<uint8_t, kRowPixels> red_{};
  alignas(64) std::array<uint8_t, kRowPixels> green_{};
  alignas(64) std::array<uint8_t, kRowPixels> blue_{};
};

#endif  // AVI2TESSRA_HAM_HAM6LINEENCODER_H_
