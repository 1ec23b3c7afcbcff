#ifndef AVI2TESSRA_INPUT_WAVREADER_H_
#define AVI2TESSRA_INPUT_WAVREADER_H_

#include <cstdint>

#include "core/Records.h"

class ByteSource;
class ConsoleDialogue;

// Reads an 8-bit PCM WAV at the fixed offsets of the canonical layout,
// without following its chunks, then hands out each frame's samples.
class WavReader {
 public:
  WavReader(ByteSource& source, ConsoleDialogue& console) : source_(source), console_(console) {}

  // Reads the header from offset 0. Returns false after printing the refusal
  // when the file does not begin with "RIFF", or when its canonical format
  // fields are not 8-bit PCM, mono or stereo, at 110 to 32767 Hz (the rates
  // whose audio period fits 16 bits). Otherwise sets `sampleRate` (bytes
  // 24-25) and `channels` (the block alignment, bytes 32-33), prints both
  // and leaves the position at offset 50, the first sample used.
  bool readHeader(StreamInfo& info);

  // Fills the left block with `samplesPerFrame` samples and, only when
  // `channels` is 2, the right block too, the file's bytes alternating left
  // and right. Each unsigned byte b becomes the signed sample b - 128; past
  // the end of the file every sample is 0, silence.
  // REQUIRES: both blocks hold at least `samplesPerFrame` bytes.
  void fetchSamples(int16_t samplesPerFrame, int16_t channels, AudioBlocks& blocks);

 private:
  ByteSource& source_;
  ConsoleDialogue& console_;
};

#endif  // AVI2TESSRA_INPUT_WAVREADER_H_
