#ifndef AVI2TESSRA_MEDIA_MEDIAFRAMESOURCE_H_
#define AVI2TESSRA_MEDIA_MEDIAFRAMESOURCE_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/FrameSource.h"
#include "media/MediaInput.h"

// The frames of a video FFmpeg reads, one per frame time, for the frame
// loop: every turn is a frame, and the input ends when the video has no
// picture for the next frame time or `frameLimit` frames have been taken.
//
// With `readAhead`, frames are read, decoded and scaled on a thread of their
// own, up to kFramesAhead before the one the loop takes, so that the loop
// encodes and writes one frame while the next are made. Only for inputs
// that never stall (regular files): a read that waits on a pipe looks at
// the stop keys, which only the loop's thread may do. Nothing is read past
// the frame limit. `input` belongs to this source from the first take()
// until finish().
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
  Status take(Taken& taken, const SourceFrame*& picture, AudioBlocks& audio) override;
  int32_t frameLimit() const override { return frameLimit_; }
  void whileStalled(const StallCheck& check) override { input_.whileStalled(check); }

  // Waits for a frame still being read ahead, which is then dropped; `input`
  // may be used again afterwards.
  void finish();

 private:
  // How many frames are read ahead at most.
  static constexpr int kFramesAhead = 3;
  // One frame time read on the helper thread.
  struct Ahead {
    Status read;
    std::shared_ptr<const SourceFrame> picture;  // null at the end
    std::vector<uint8_t> samples;
  };
  // Starts the helper; false when no thread can be had.
  bool startHelper();
  // Under mutex_: whether the helper has read every frame the limit allows.
  bool atLimit() const { return frameLimit_ > 0 && framesRead_ >= frameLimit_; }
  void readAheadLoop();

  MediaInput& input_;
  const int samplesPerFrame_;
  const int channels_;
  const int32_t frameLimit_;
  bool readAhead_;
  bool ended_ = false;
  // The picture and sound of the frame last taken.
  std::shared_ptr<const SourceFrame> picture_;
  std::vector<uint8_t> samples_;

  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_: frames read and not yet taken, oldest first; their spare
  // records; how many frames the helper has read; whether it has stopped
  // reading (the input ended or failed) or is to quit.
  std::deque<std::unique_ptr<Ahead>> ready_;
  std::vector<std::unique_ptr<Ahead>> spare_;
  int32_t framesRead_ = 0;
  bool readingDone_ = false;
  bool quitting_ = false;
};

#endif  // AVI2TESSRA_MEDIA_MEDIAFRAMESOURCE_H_
