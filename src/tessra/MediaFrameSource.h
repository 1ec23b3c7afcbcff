#ifndef AVI2TESSRA_TESSRA_MEDIAFRAMESOURCE_H_
#define AVI2TESSRA_TESSRA_MEDIAFRAMESOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "convert/FrameSource.h"
#include "tessra/MediaInput.h"

// The frames of a video FFmpeg reads, one per frame time, for the frame
// loop: every turn is a frame, and the input ends when the video has no
// picture for the next frame time or `frameLimit` frames have been taken.
class MediaFrameSource : public FrameSource {
 public:
  // REQUIRES: `input` has been started; `samplesPerFrame` and `channels` are
  // those of the output's audio blocks.
  MediaFrameSource(MediaInput& input, int samplesPerFrame, int channels, int32_t frameLimit);

  void advance() override {}
  bool atEnd() const override { return ended_; }
  Taken take(SourceFrame& frame, AudioBlocks& audio) override;
  int32_t frameLimit() const override { return frameLimit_; }
  std::string error() const override { return input_.error(); }

 private:
  MediaInput& input_;
  const int samplesPerFrame_;
  const int channels_;
  const int32_t frameLimit_;
  bool ended_ = false;
  std::vector<uint8_t> samples_;
};

#endif  // AVI2TESSRA_TESSRA_MEDIAFRAMESOURCE_H_
