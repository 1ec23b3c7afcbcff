#ifndef AVI2TESSRA_CONVERT_AVIFRAMESOURCE_H_
#define AVI2TESSRA_CONVERT_AVIFRAMESOURCE_H_

#include "convert/FrameSource.h"
#include "input/AviReader.h"

class ByteSource;
class WavReader;

// The movie walk of an AVI file, chunk by chunk from where its header walk
// left it, with each frame's share of the WAV file's sound. A frame chunk
// with an empty payload repeats the picture before with its own sound; the
// frame limit is the main header's count, raised by an OpenDML count met
// before the first frame.
class AviFrameSource : public FrameSource {
 public:
  // REQUIRES: both header walks have accepted their files; `info` holds what
  // they read and the derived audio timing, and outlives the source.
  AviFrameSource(const StreamInfo& info, AviReader& avi, const ByteSource& aviSource, WavReader& wav,
                 const ByteSource& wavSource);

  void advance() override;
  bool atEnd() const override;
  Taken take(SourceFrame& frame, AudioBlocks& audio) override;
  int32_t frameLimit() const override { return frameLimit_; }

 private:
  const StreamInfo& info_;
  AviReader& avi_;
  const ByteSource& aviSource_;
  WavReader& wav_;
  const ByteSource& wavSource_;
  ChunkHeader chunk_;
  int32_t frameLimit_;
  bool sawFrame_ = false;
};

#endif  // AVI2TESSRA_CONVERT_AVIFRAMESOURCE_H_
