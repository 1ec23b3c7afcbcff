#ifndef AVI2TESSRA_INPUT_WAVREADER_H_
#define AVI2TESSRA_INPUT_WAVREADER_H_

#include <cstdint>

#include "core/Records.h"
#include "input/SourceInfo.h"

class ByteSource;

// A WAV header as read at the canonical offsets, and whether it is taken.
struct WavHeader {
  enum class Verdict {
    kAccepted,
    kNoRiffHeader,    // the file does not begin with "RIFF"
    kNotConvertible,  // not 8-bit PCM, mono or stereo, at 110 to 32767 Hz
  };
  Verdict verdict = Verdict::kNoRiffHeader;
  uint16_t formatCode = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

// Where the sound of a canonical WAV begins (after its 44-byte header),
// and where this reader begins it: the first 6 bytes of sound are never
// heard, as avi2tessra has always read WAVs.
constexpr int kCanonicalWavHeaderBytes = 44;
constexpr int kWavFirstSampleOffset = 50;

// Reads an 8-bit PCM WAV at the fixed offsets of the canonical layout,
// without following its chunks, then hands out each frame's samples.
class WavReader {
 public:
  explicit WavReader(ByteSource& source) : source_(source) {}

  // Reads the header from offset 0. Refuses the file when it does not begin
  // with "RIFF" (reading nothing more), or when its canonical format fields
  // are not 8-bit PCM, mono or stereo, at 110 to 32767 Hz (the rates whose
  // audio period fits 16 bits). When it is accepted, sets `sampleRate`
  // (bytes 24-25) and `channels` (the block alignment, bytes 32-33) and
  // leaves the position at offset 50, the first sample used.
  WavHeader readHeader(SourceInfo& info);

  // Fills the left block with `samplesPerFrame` samples and, only when
  // `channels` is 2, the right block too, the file's bytes alternating left
  // and right. Each unsigned byte b becomes the signed sample b - 128; past
  // the end of the file every sample is 0, silence.
  // REQUIRES: both blocks hold at least `samplesPerFrame` bytes.
  void fetchSamples(int16_t samplesPerFrame, int16_t channels, AudioBlocks& blocks);

 private:
  ByteSource& source_;
};

#endif  // AVI2TESSRA_INPUT_WAVREADER_H_
