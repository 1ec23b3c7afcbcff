#include "ham/PlaneInterleaver.h"

#include <bit>
#include <cstring>

namespace {

// Gathers bit 0 of each of the eight bytes of `lanes` (byte k being pixel k)
// into one byte with pixel k at bit 7 - k. Every partial product of the
// multiplication lands on its own bit, so no carries disturb the top byte.
inline uint8_t gatherLowBits(uint64_t lanes) {
  return static_cast<uint8_t>(((lanes & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

}  // namespace

void storeRow(const HamRow& ham, int rowIndex, FrameStore& store) {
  uint8_t* out = store.bytes.data() + rowIndex * kPlanarRowBytes;
  for (int b = 0; b < kPlaneBytes; ++b) {
    uint64_t lanes;
    std::memcpy(&lanes, ham.data() + 8 * b, 8);
    if constexpr (std::endian::native == std::endian::big) lanes = __builtin_bswap64(lanes);
    for (int p = 0; p < kPlanes; ++p) out[p * kPlaneBytes + b] = gatherLowBits(lanes >> p);
  }
}
