/*
 * Feeds arbitrary bytes to the WAV header reader, derives the frame timing from what it found and
 * fetches three frames of sound. A refused header simply ends the run; after an accepted one the
 * source's position is checked at each stage.
 */
#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "console/ConsoleDialogue.h"
#include "driver/HeaderTranscript.h"
#include "format/TessraTiming.h"
#include "input/ByteSource.h"
#include "input/WavReader.h"

int fuzzWavInput(const uint8_t* data, size_t size) {
  // The first two bytes choose the video's frame rate; the rest is the file.
  if (size < 2) return 0;
  // Low byte first, and signed: 0x19 0x00 is 25 and 0xFF 0xFF is -1, so zero and negative rates
  // are tried too.
  const int16_t framesPerSecond = static_cast<int16_t>(data[0] | (data[1] << 8));
  ConsoleDialogue console(emptyInput(), discardingSink().fd);
  ByteSource source;
  source.openMemory(data + 2, size - 2);
  WavReader wav(source);
  SourceInfo info;
  info.framesPerSecond = framesPerSecond;
  if (!readWavHeader(wav, info, console).ok()) return 0;
  FUZZ_CHECK(source.position() == 50);

  const TessraHeader header = headerFor(info.sampleRate, info.framesPerSecond, info.channels, 2);
  const int16_t samplesPerFrame = header.samplesPerFrame;
  FUZZ_CHECK(samplesPerFrame >= 0 && samplesPerFrame <= 32766 && samplesPerFrame % 2 == 0);
  AudioBlocks blocks{std::vector<int8_t>(samplesPerFrame), std::vector<int8_t>(samplesPerFrame)};
  const uint64_t bytesPerFrame = static_cast<uint64_t>(samplesPerFrame) * (info.channels == 2 ? 2 : 1);
  for (int frame = 1; frame <= 3; ++frame) {
    wav.fetchSamples(samplesPerFrame, info.channels, blocks);
    // The position must move by the full amount even when the input ends early. Stereo at 440
    // samples stands at 50 + 3 * 880 = 2690 after the third frame.
    FUZZ_CHECK(source.position() == 50 + frame * bytesPerFrame);
  }
  return 0;
}

#ifdef AVI2TESSRA_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzWavInput(data, size); }
#endif
