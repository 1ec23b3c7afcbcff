#ifndef AVI2TESSRA_CORE_BYTEORDER_H_
#define AVI2TESSRA_CORE_BYTEORDER_H_

// Byte order in one place: the inputs (RIFF: AVI, WAV) are little-endian,
// the Tessra file big-endian. Bytes are put together one by one, so the
// machine's own order never matters.

#include <cstdint>

inline uint16_t littleEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

inline uint32_t littleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void putLittleEndian(uint8_t* bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t bigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

inline void putBigEndian16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 8);
  bytes[1] = static_cast<uint8_t>(value & 0xFF);
}

// A source pixel word: two little-endian bytes in memory, as the machine's
// own 16-bit value.
inline uint16_t pixelWordFromMemory(uint16_t stored) {
  return littleEndian16(reinterpret_cast<const uint8_t*>(&stored));
}

#endif  // AVI2TESSRA_CORE_BYTEORDER_H_
