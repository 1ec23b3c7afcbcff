/*
 * Builds the header in place, each number at its fixed offset with the least significant byte
 * first.
 */
#include "export/WavHeader.h"

#include <cstring>

#include "core/ByteOrder.h"

std::vector<uint8_t> wavHeader(uint32_t rate, uint16_t channels, uint32_t dataBytes) {
  std::vector<uint8_t> h(44);
  auto put = [&](size_t at, uint32_t value, int bytes) { putLittleEndian(&h[at], value, bytes); };
  std::memcpy(&h[0], "RIFF", 4);
  // The 44 bytes less the 8 of this tag and size: 100 sample bytes give 136.
  put(4, 36 + dataBytes, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, channels, 2);
  put(24, rate, 4);
  put(28, rate * channels, 4);
  put(32, channels, 2);
  put(34, 8, 2);
  std::memcpy(&h[36], "data", 4);
  put(40, dataBytes, 4);
  return h;
}
