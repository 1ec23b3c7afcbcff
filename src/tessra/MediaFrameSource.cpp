#include "tessra/MediaFrameSource.h"

MediaFrameSource::MediaFrameSource(MediaInput& input, int samplesPerFrame, int channels, int32_t frameLimit)
    : input_(input), samplesPerFrame_(samplesPerFrame), channels_(channels), frameLimit_(frameLimit) {}

FrameSource::Taken MediaFrameSource::take(SourceFrame& frame, AudioBlocks& audio) {
  switch (input_.nextFrame(frame, samplesPerFrame_, samples_)) {
    case MediaInput::Next::kFailed: return Taken::kFailed;
    case MediaInput::Next::kEnd:
      // Seen at the next turn, after its key poll, as the end of a file is.
      ended_ = true;
      return Taken::kOther;
    case MediaInput::Next::kFrame: break;
  }
  for (int i = 0; i < samplesPerFrame_; ++i) {
    // Unsigned samples centre on 128, signed ones on 0.
    audio.left[i] = static_cast<int8_t>(samples_[i * channels_] ^ 0x80);
    if (channels_ == 2) audio.right[i] = static_cast<int8_t>(samples_[i * 2 + 1] ^ 0x80);
  }
  return Taken::kPicture;
}
