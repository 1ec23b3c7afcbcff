#ifndef AVI2TESSRA_EXPORT_WAVHEADER_H_
#define AVI2TESSRA_EXPORT_WAVHEADER_H_

#include <cstdint>
#include <vector>

// The most sample bytes a WAV file holds: its sizes are 32-bit.
constexpr uint64_t kMostWavData = 0xFFFFFFFFull - 36;

// A canonical 44-byte WAV header for `dataBytes` of 8-bit unsigned PCM at
// `rate` in `channels`. REQUIRES: dataBytes <= kMostWavData.
std::vector<uint8_t> wavHeader(uint32_t rate, uint16_t channels, uint32_t dataBytes);

#endif  // AVI2TESSRA_EXPORT_WAVHEADER_H_
