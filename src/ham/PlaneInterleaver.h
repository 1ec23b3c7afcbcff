#ifndef AVI2TESSRA_HAM_PLANEINTERLEAVER_H_
#define AVI2TESSRA_HAM_PLANEINTERLEAVER_H_

#include <array>
#include <cstdint>

#include "ham/HamTypes.h"

// The encoded frame as rows of six bitplanes, indexed by the upright row
// index (0 at the top). Row y occupies bytes 240y to 240y + 239; within it
// plane p (bit p of every code) takes bytes 40p to 40p + 39, the leftmost
// pixel of each byte in its most significant bit.
//
// Created zero-filled and never cleared: every frame overwrites the rows it
// uses before they are read, and rows at or below the height stay zero.
struct FrameStore {
  alignas(64) std::array<uint8_t, kMaxHeight * kPlanarRowBytes> bytes{};
};

// Packs `ham` into row `rowIndex` of `store`, all 240 bytes.
// REQUIRES: 0 <= rowIndex < 216.
void storeRow(const HamRow& ham, int rowIndex, FrameStore& store);

// The 240 bytes of row `rowIndex`. REQUIRES: 0 <= rowIndex < 216.
inline const uint8_t* rowAt(const FrameStore& store, int rowIndex) {
  return store.bytes.data() + rowIndex * kPlanarRowBytes;
}

#endif  // AVI2TESSRA_HAM_PLANEINTERLEAVER_H_
