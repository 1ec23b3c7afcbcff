/*
 * Gives the frame loop a picture and its signed samples at each take(), read on the spot or taken
 * from a queue that a helper thread fills. The helper starts at the first take(); a fixed set of
 * records circulates between spare_, the helper and ready_, so a slow loop holds the helper back.
 * mutex_ guards the queues and flags, and changed_ wakes either side.
 */
#include "media/MediaFrameSource.h"

#include <system_error>
#include <utility>

#include "core/StopRequest.h"

MediaFrameSource::MediaFrameSource(MediaInput& input, int samplesPerFrame, int channels, int32_t frameLimit,
                                   bool readAhead)
    : input_(input),
      samplesPerFrame_(samplesPerFrame),
      channels_(channels),
      frameLimit_(frameLimit),
      readAhead_(readAhead) {}

MediaFrameSource::~MediaFrameSource() { finish(); }

Status MediaFrameSource::take(Taken& taken, const SourceFrame*& picture, AudioBlocks& audio) {
  if (readAhead_ && !helper_.joinable() && !startHelper()) readAhead_ = false;
  Status read;
  if (readAhead_) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || readingDone_ || atLimit(); });
    // Past the frame limit (which the loop never asks for) the input ends.
    if (ready_.empty()) {
      ended_ = true;
      taken = Taken::kEnd;
      return Status();
    }
    std::unique_ptr<Ahead> ahead = std::move(ready_.front());
    ready_.pop_front();
    read = std::move(ahead->read);
    picture_ = std::move(ahead->picture);
    // The old buffer goes back with the record, so its memory can serve a later frame.
    samples_.swap(ahead->samples);
    spare_.push_back(std::move(ahead));
    changed_.notify_all();
  } else {
    read = input_.nextFrame(picture_, samplesPerFrame_, samples_);
  }
  if (!read.ok()) return read;
  if (!picture_) {
    // The input gives up its frames when a stop is asked for while it
    // waits: that is the stop, not the input's end.
    if (stopRequested()) {
      taken = Taken::kCut;
    } else {
      ended_ = true;
      taken = Taken::kEnd;
    }
    return Status();
  }
  picture = picture_.get();
  for (int i = 0; i < samplesPerFrame_; ++i) {
    // Unsigned samples centre on 128, signed ones on 0.
    audio.left[i] = static_cast<int8_t>(samples_[i * channels_] ^ 0x80);
    if (channels_ == 2) audio.right[i] = static_cast<int8_t>(samples_[i * 2 + 1] ^ 0x80);
  }
  taken = Taken::kPicture;
  return Status();
}

bool MediaFrameSource::startHelper() {
  for (int i = 0; i < kFramesAhead; ++i) spare_.push_back(std::make_unique<Ahead>());
  try {
    helper_ = std::thread(&MediaFrameSource::readAheadLoop, this);
  } catch (const std::system_error&) {
    return false;  // out of threads: each frame is read when it is taken
  }
  return true;
}

void MediaFrameSource::readAheadLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // With all three records waiting in ready_, spare_ is empty and the helper sleeps until take()
    // returns one.
    changed_.wait(lock, [this] { return quitting_ || (!readingDone_ && !atLimit() && !spare_.empty()); });
    if (quitting_) return;
    std::unique_ptr<Ahead> ahead = std::move(spare_.back());
    spare_.pop_back();
    // Reading runs unlocked so that take() can collect finished frames meanwhile; the record is in
    // neither queue.
    lock.unlock();
    ahead->read = input_.nextFrame(ahead->picture, samplesPerFrame_, ahead->samples);
    lock.lock();
    if (ahead->read.ok() && ahead->picture) {
      ++framesRead_;
    } else {
      readingDone_ = true;
    }
    // An end or a failure is queued too, so take() meets it only after the good frames read before
    // it.
    ready_.push_back(std::move(ahead));
    changed_.notify_all();
  }
}

void MediaFrameSource::finish() {
  if (!helper_.joinable()) return;
  {
    // Without the lock, the change could fall between the helper's check and its sleep, and join()
    // would wait on a missed wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  helper_.join();
}
