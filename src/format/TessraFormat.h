#ifndef AVI2TESSRA_FORMAT_TESSRAFORMAT_H_
#define AVI2TESSRA_FORMAT_TESSRAFORMAT_H_

#include <cstdint>

// A Tessra file is a 14-byte header, "TESS" and five big-endian 16-bit
// fields in the order of TessraHeader, then one record per video frame: the
// frame's `height` rows of six bitplanes (240 bytes each), top row first,
// then the left sound block of `samplesPerFrame` signed 8-bit samples and,
// for stereo only, the right one. The writer (TessraWriter) and the reader
// (TessraReader) share these definitions; the timing rules that fill the
// header are in TessraTiming.

constexpr int kTessraHeaderBytes = 14;
constexpr char kTessraMagic[4] = {'T', 'E', 'S', 'S'};
// The clock whose ticks measure the audio period.
constexpr int32_t kAudioClockHz = 3579545;

// The header's five fields, in file order, as stored (16-bit two's
// complement, so a writer may store what a reader must refuse).
struct TessraHeader {
  int16_t samplesPerFrame = 0;
  int16_t audioPeriod = 0;
  int16_t channels = 0;
  int16_t height = 0;
  int16_t width = 0;
};

#endif  // AVI2TESSRA_FORMAT_TESSRAFORMAT_H_
