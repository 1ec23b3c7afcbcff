#include "play/PlayClock.h"

#include <utility>

namespace {

// How far the sound device may fall behind the time played before the
// clock stops following it.
constexpr double kMostSoundLagSeconds = 0.5;

}  // namespace

PlayClock::PlayClock(SoundQueue* sound, double sampleRate, Milliseconds now)
    : sound_(sound), sampleRate_(sampleRate), now_(std::move(now)), startMs_(now_()) {}

int64_t PlayClock::position() const {
  if (paused_) return base_;
  if (sound_) return queuedUpTo_ - sound_->waiting();
  return byTime();
}

void PlayClock::keepUp() {
  if (paused_ || !sound_) return;
  const int64_t played = byTime();
  if (played - position() > static_cast<int64_t>(kMostSoundLagSeconds * sampleRate_)) moveTo(played);
}

void PlayClock::moveTo(int64_t samples) {
  base_ = samples;
  queuedUpTo_ = samples;
  startMs_ = now_();
  if (sound_) sound_->clear();
}

void PlayClock::setPaused(bool paused) {
  if (paused == paused_) return;
  // What is queued is dropped, and queued again on going on.
  if (paused) base_ = position();
  moveTo(base_);
  paused_ = paused;
  if (sound_) sound_->pause(paused);
}

int64_t PlayClock::byTime() const {
  return base_ + static_cast<int64_t>(static_cast<double>(now_() - startMs_) * sampleRate_ / 1000.0);
}
