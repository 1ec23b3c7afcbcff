#ifndef AVI2TESSRA_HAM_HAM6DECODER_H_
#define AVI2TESSRA_HAM_HAM6DECODER_H_

#include <array>
#include <cstdint>

#include "ham/HamTypes.h"
#include "ham/PlaneInterleaver.h"

// What a HAM6 display shows for encoded rows: the inverse of the plane
// interleaver, and the hold-and-modify rules applied left to right.

// The colour a display holds after showing `code` when it held `held`.
HamColour applyHamCode(HamColour held, uint8_t code);

// The 320 codes of one planar row: six planes of 40 bytes, plane p holding
// bit p of every code, the leftmost pixel in each byte's top bit.
void unpackPlanarRow(const uint8_t* planes, HamRow& codes);

// The colours of one row of codes. Each row starts from black, as a display
// starts each line from its background colour.
using HamColourRow = std::array<HamColour, kRowPixels>;
void decodeRow(const HamRow& codes, HamColourRow& colours);

// The colours of row `y` of a stored frame: the one decode of stored codes
// that the preview, export and play all show.
void decodeStoredRow(const FrameStore& frame, int y, HamColourRow& colours);

#endif  // AVI2TESSRA_HAM_HAM6DECODER_H_
