#ifndef AVI2TESSRA_TESTS_SUPPORT_TESSRAHEADERBYTES_H_
#define AVI2TESSRA_TESTS_SUPPORT_TESSRAHEADERBYTES_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

// The fields of a Tessra header as a test spells them, apart from the
// program's writer; by default avi2tessra's for 11025 Hz mono at 25 frames a
// second and 200 rows.
struct TessraHeaderFields {
  int samplesPerFrame = 440;
  int audioPeriod = 325;
  int channels = 1;
  int height = 200;
  int width = 320;
};

// The 14 bytes of the header: "TESS", then each field as a big-endian 16-bit
// word (a value past 16 bits keeps its low 16).
inline std::vector<uint8_t> tessraHeaderBytes(const TessraHeaderFields& fields) {
  std::vector<uint8_t> bytes = {'T', 'E', 'S', 'S'};
  for (int field : {fields.samplesPerFrame, fields.audioPeriod, fields.channels, fields.height, fields.width}) {
    const auto word = static_cast<uint16_t>(field);
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
  }
  return bytes;
}

#endif  // AVI2TESSRA_TESTS_SUPPORT_TESSRAHEADERBYTES_H_
