#ifndef AVI2TESSRA_TESSRA_MEDIAFRAMESOURCE_H_
#define AVI2TESSRA_TESSRA_MEDIAFRAMESOURCE_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/FrameSource.h"
#include "tessra/MediaInput.h"

// The frames of a video FFmpeg reads, one per frame time, for the frame
// loop: every turn is a frame, and the input ends when the video has no
// picture for the next frame time or `frameLimit` frames have been taken.
//
// With `readAhead`, while the loop encodes and writes one frame, the next
// is read, decoded and scaled on a thread of its own. Only for inputs that
// never stall (regular files): a read that waits on a pipe looks at the stop
// keys, which only the loop's thread may do. Nothing is read past the frame
// limit. `input` belongs to this source from the first take() until
// finish().
class MediaFrameSource : public FrameSource {
 public:
  // REQUIRES: `input` has been started; `samplesPerFrame` and `channels` are
  // those of the output's audio blocks.
  MediaFrameSource(MediaInput& input, int samplesPerFrame, int channels, int32_t frameLimit, bool readAhead);
  ~MediaFrameSource() override;
  MediaFrameSource(const MediaFrameSource&) = delete;
  MediaFrameSource& operator=(const MediaFrameSource&) = delete;

  void advance() override {}
  bool atEnd() const override { return ended_; }
  Taken take(SourceFrame& frame, AudioBlocks& audio) override;
  int32_t frameLimit() const override { return frameLimit_; }
  std::string error() const override { return input_.error(); }

  // Waits for a frame still being read ahead, which is then dropped; `input`
  // may be used again afterwards.
  void finish();

 private:
  // The next frame time, read on the helper thread.
  struct Ahead {
    MediaInput::Next next = MediaInput::Next::kEnd;
    SourceFrame frame;
    std::vector<uint8_t> samples;
  };
  void askForNext();
  void readAheadLoop();

  MediaInput& input_;
  const int samplesPerFrame_;
  const int channels_;
  const int32_t frameLimit_;
  bool readAhead_;
  bool ended_ = false;
  bool pending_ = false;  // the next frame has been asked of the helper
  int32_t framesTaken_ = 0;
  std::vector<uint8_t> samples_;

  std::unique_ptr<Ahead> ahead_;
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;  // the helper is to read, or is reading, into ahead_
  bool quitting_ = false;
};

#endif  // AVI2TESSRA_TESSRA_MEDIAFRAMESOURCE_H_
