#ifndef AVI2TESSRA_INPUT_AVIFRAMESOURCE_H_
#define AVI2TESSRA_INPUT_AVIFRAMESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "core/FrameSource.h"
#include "core/Reporter.h"
#include "input/AviReader.h"

class ByteSource;
class WavReader;

// The movie walk of an AVI file, chunk by chunk from where its header walk
// left it, with each frame's share of the WAV file's sound. A frame chunk
// with an empty payload repeats the picture before with its own sound; the
// frame limit is the main header's count, raised by an OpenDML count met
// before the first frame. A frame chunk whose size disagrees with the frame
// is read as a whole frame where the next chunk follows one; where nothing
// follows either, the input is damaged and ends there.
class AviFrameSource : public FrameSource {
 public:
  // REQUIRES: both header walks have accepted their files; `info` holds what
  // they read and outlives the source, as `reporter` does; `samplesPerFrame`
  // is the output's.
  AviFrameSource(const SourceInfo& info, int16_t samplesPerFrame, AviReader& avi, ByteSource& aviSource, WavReader& wav,
                 ByteSource& wavSource, Reporter& reporter);

  void advance() override;
  bool atEnd() const override;
  Status take(Taken& taken, const SourceFrame*& picture, AudioBlocks& audio) override;
  int32_t frameLimit() const override { return frameLimit_; }
  void whileStalled(const StallCheck& check) override;
  // Tells the reporter what the user should know of the input once the
  // walk is over: damage met, or an end before the frames its header
  // declares.
  void finish() const;

 private:
  // What take() takes: the AVI walk never fails.
  Taken takeUnit(const SourceFrame*& picture, AudioBlocks& audio);
  // The size the chunk under way declares, against the frame's, in words.
  std::string sizeInWords() const;

  const SourceInfo& info_;
  Reporter& reporter_;
  const int16_t samplesPerFrame_;
  AviReader& avi_;
  ByteSource& aviSource_;
  WavReader& wav_;
  ByteSource& wavSource_;
  ChunkHeader chunk_;
  std::unique_ptr<SourceFrame> frame_ = std::make_unique<SourceFrame>(kMaxHeight);
  int32_t frameLimit_;
  bool sawFrame_ = false;
  int32_t framesTaken_ = 0;  // frame chunks taken, empty ones included
  int32_t sizesMended_ = 0;
  std::string firstMended_;  // the first such chunk, in words
  std::string damage_;       // what ended the walk early, in words
};

#endif  // AVI2TESSRA_INPUT_AVIFRAMESOURCE_H_
