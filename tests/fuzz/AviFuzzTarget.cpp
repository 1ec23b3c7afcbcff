#include <memory>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "console/ConsoleDialogue.h"
#include "driver/HeaderTranscript.h"
#include "format/TessraTiming.h"
#include "ham/EncoderChoice.h"
#include "ham/Ham6Decoder.h"
#include "input/AviFrameSource.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"
#include "input/WavReader.h"
#include "output/OutputFile.h"
#include "run/FrameLoop.h"

namespace {

// Checks every frame the loop writes; no key is ever pressed.
class CheckingHost : public FrameLoopHost {
 public:
  std::string pollKey() override { return std::string(); }
  void frameWritten(const FrameStore& store, int height, int32_t framesWritten) override {
    FUZZ_CHECK(height <= kMaxHeight);
    FUZZ_CHECK(framesWritten == ++frames_);
    HamRow codes;
    for (int y = 0; y < height; ++y) {
      unpackPlanarRow(rowAt(store, y), codes);
      FUZZ_CHECK(codes[0] < 16);  // every row starts from a base colour
    }
  }

 private:
  int32_t frames_ = 0;
};

}  // namespace

// The header walk, then the program's own frame loop over the whole movie,
// every frame encoded and written (and thrown away: discardingSink()).
int fuzzAviInput(const uint8_t* data, size_t size) {
  ConsoleDialogue console(emptyInput(), discardingSink().fd);
  ByteSource source;
  source.openMemory(data, size);
  AviReader avi(source);
  SourceInfo info;
  if (!walkAviHeader(avi, info, console).ok()) return 0;
  // Without a main header the resolution is never read and stays 0.
  FUZZ_CHECK(info.width == 320 || info.width == 0);
  FUZZ_CHECK(info.height <= kMaxHeight);

  static const uint8_t kNoSound[1] = {0};
  ByteSource sound;
  sound.openMemory(kNoSound, 0);
  WavReader wav(sound);
  info.sampleRate = 8000;
  info.channels = 1;
  const bool dithering = (size & 1) != 0;
  const TessraHeader header = headerFor(info.sampleRate, info.framesPerSecond, info.channels, info.height);
  // The encoders, with dithering and without, are made once; the sound
  // blocks take each input's size.
  static std::unique_ptr<FrameBuffers> made[2];
  if (!made[dithering]) {
    EncoderChoice greedy;
    greedy.dithering = dithering;
    made[dithering] = std::make_unique<FrameBuffers>(0, makeFrameEncoder(greedy));
  }
  FrameBuffers* buffers = made[dithering].get();
  buffers->audio.left.assign(header.samplesPerFrame, 0);
  buffers->audio.right.assign(header.samplesPerFrame, 0);
  static OutputFile out;
  if (!out.isOpen()) FUZZ_CHECK(out.open(discardingSink().path.c_str()).ok());
  CheckingHost host;
  ReportList noticed;
  AviFrameSource frames(info, header.samplesPerFrame, avi, source, wav, sound, noticed);
  const FrameLoopResult result = runFrameLoop({header, frames, out, *buffers, host});
  FUZZ_CHECK(result.end == FrameLoopEnd::kEndOfFile || result.end == FrameLoopEnd::kFrameCount);
  // The walk ends at the end of the input, at damage it cannot read past,
  // or at the frame count.
  FUZZ_CHECK(frames.atEnd() || result.end == FrameLoopEnd::kFrameCount);
  return 0;
}

#ifdef AVI2TESSRA_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzAviInput(data, size); }
#endif
