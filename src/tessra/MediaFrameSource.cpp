/*
 * Hands decoded frames and their sound to the frame loop, with an optional helper thread that
 * reads one frame ahead. take() picks up what the previous take() asked for, or reads directly
 * when nothing was asked, and then asks for the next frame. The read itself runs without the
 * mutex, so asked_ decides who may touch ahead_ and input_: the helper while it is true, the
 * loop's thread while it is false.
 */
#include "tessra/MediaFrameSource.h"

#include <system_error>
#include <utility>

MediaFrameSource::MediaFrameSource(MediaInput& input, int samplesPerFrame, int channels, int32_t frameLimit,
                                   bool readAhead)
    : input_(input),
      samplesPerFrame_(samplesPerFrame),
      channels_(channels),
      frameLimit_(frameLimit),
      readAhead_(readAhead) {}

MediaFrameSource::~MediaFrameSource() { finish(); }

FrameSource::Taken MediaFrameSource::take(SourceFrame& frame, AudioBlocks& audio) {
  MediaInput::Next next;
  if (pending_) {
    pending_ = false;
    std::unique_lock<std::mutex> lock(mutex_);
    // Once asked_ is false the helper has let go of ahead_, so its contents can be swapped out
    // rather than copied.
    changed_.wait(lock, [this] { return !asked_; });
    next = ahead_->next;
    // Whichever form the picture came in: the 8-bit rows or the 5:5:5 ones.
    if (ahead_->frame.fullColour.empty()) {
      frame.rows = ahead_->frame.rows;
      frame.fullColour.clear();
    } else {
      frame.fullColour.swap(ahead_->frame.fullColour);
    }
    samples_.swap(ahead_->samples);
  } else {
    next = input_.nextFrame(frame, samplesPerFrame_, samples_);
  }
  switch (next) {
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
  ++framesTaken_;
  // With a limit of 3, the next frame is asked for after frames 1 and 2, not after frame 3.
  if (readAhead_ && (frameLimit_ <= 0 || framesTaken_ < frameLimit_)) askForNext();
  return Taken::kPicture;
}

void MediaFrameSource::askForNext() {
  if (!helper_.joinable()) {
    ahead_ = std::make_unique<Ahead>();
    try {
      helper_ = std::thread(&MediaFrameSource::readAheadLoop, this);
    } catch (const std::system_error&) {
      // Out of threads: each frame is read when it is taken.
      readAhead_ = false;
      return;
    }
  }
  pending_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  asked_ = true;
  changed_.notify_all();
}

void MediaFrameSource::readAheadLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return asked_ || quitting_; });
    // A request still outstanding is served before quitting.
    if (!asked_) return;
    // Reading unlocked leaves the loop's thread free to take the mutex meanwhile.
    lock.unlock();
    const MediaInput::Next next = input_.nextFrame(ahead_->frame, samplesPerFrame_, ahead_->samples);
    lock.lock();
    ahead_->next = next;
    asked_ = false;
    changed_.notify_all();
  }
}

void MediaFrameSource::finish() {
  if (!helper_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !asked_; });
    quitting_ = true;
    changed_.notify_all();
  }
  helper_.join();
}
