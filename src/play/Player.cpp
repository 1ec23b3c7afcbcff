/*
 * Plays a Tessra file in one loop: each turn lets the clock catch up, tops up the sound queue,
 * shows the frame the clock stands on, then waits briefly for keys. Sound is read ahead of the
 * clock and the picture follows it, so seeking and pausing act on the clock alone. Both read into
 * the same record, so each reads its own frame again before using it. A failed read stays in
 * failure_, which play() returns.
 */
#include "play/Player.h"

#include <algorithm>
#include <utility>

#include "ham/Ham6Decoder.h"
#include "ham/HamTypes.h"

namespace {

constexpr double kSeekSeconds = 5;
constexpr double kLongSeekSeconds = 60;
// How much sound is kept queued ahead of what plays.
constexpr double kQueueAheadSeconds = 0.25;
// How long a turn of the loop waits for the user.
constexpr int kWaitMilliseconds = 5;

}  // namespace

Player::Player(const std::string& file, TessraReader& reader, PlayScreen& screen, SoundQueue* sound, Milliseconds now,
               bool loop)
    : file_(file),
      reader_(reader),
      layout_(reader.layout()),
      screen_(screen),
      sound_(sound),
      channels_(layout_.header.channels == 2 ? 2 : 1),
      samplesPerFrame_(layout_.header.samplesPerFrame),
      end_(layout_.records * samplesPerFrame_),
      loop_(loop),
      clock_(sound, layout_.sampleRate, std::move(now)),
      picture_(static_cast<size_t>(std::max<int>(layout_.header.height, 0)) * kRowPixels, 0) {}

Status Player::play() {
  // The time played counts from here, not from before the window opened.
  clock_.moveTo(0);
  // Told to the device directly: the clock starts out unpaused, so its setPaused(false) would
  // return before reaching it.
  if (sound_) sound_->pause(false);
  for (;;) {
    clock_.keepUp();
    if (!queueSound()) return failure_;
    const int64_t position = clock_.position();
    if (position >= end_) {
      if (!loop_) return Status();  // played to the end
      clock_.moveTo(0);
      continue;
    }
    if (!show(std::clamp<int64_t>(position / samplesPerFrame_, 0, layout_.records - 1))) return failure_;
    const PlayInput input = screen_.wait(kWaitMilliseconds);
    if (input.closed) return Status();
    repaint_ = repaint_ || input.repaint;
    for (PlayKey key : input.keys) {
      if (!take(key)) return Status();
    }
  }
}

bool Player::queueSound() {
  // Goes by whole frames, so it may overshoot: at 22050 Hz and 882 samples a frame, it stops at 7
  // frames (6174 samples), the first count past 5512.5.
  while (sound_ && !clock_.paused() && clock_.queuedUpTo() < end_ &&
         clock_.queuedUpTo() - clock_.position() < kQueueAheadSeconds * layout_.sampleRate) {
    const int64_t frame = clock_.queuedUpTo() / samplesPerFrame_;
    if (!read(frame)) return false;
    // A pause can leave the queue's end inside a frame: at 2000 with 882 samples a frame, frame 2
    // is queued from sample 236, and the next pass starts on frame 3.
    const int64_t from = clock_.queuedUpTo() - frame * samplesPerFrame_;
    samples_.clear();
    for (int64_t i = from; i < samplesPerFrame_; ++i) {
      samples_.push_back(record_->left[i]);
      if (channels_ == 2) samples_.push_back(record_->right[i]);
    }
    sound_->queue(samples_.data(), samples_.size());
    clock_.queued(samplesPerFrame_ - from);
  }
  return true;
}

bool Player::show(int64_t frame) {
  if (frame == shown_ && !repaint_) return true;
  if (!read(frame)) return false;
  HamColourRow colours;
  for (int y = 0; y < layout_.header.height; ++y) {
    decodeStoredRow(record_->frame, y, colours);
    for (int x = 0; x < kRowPixels; ++x) picture_[y * kRowPixels + x] = displayColour(colours[x]);
  }
  screen_.show(picture_.data(), layout_.header.height);
  shown_ = frame;
  repaint_ = false;
  return true;
}

bool Player::read(int64_t frame) {
  failure_ = reader_.readRecord(frame, *record_).prefixed(file_);
  return failure_.ok();
}

bool Player::take(PlayKey key) {
  switch (key) {
    case PlayKey::kQuit: return false;
    case PlayKey::kPause: clock_.setPaused(!clock_.paused()); break;
    case PlayKey::kBack:
    // A length of 0 makes step() move by a single frame.
    case PlayKey::kOn: step(key == PlayKey::kBack ? -1 : 1, clock_.paused() ? 0 : kSeekSeconds); break;
    case PlayKey::kLongBack:
    case PlayKey::kLongOn: step(key == PlayKey::kLongBack ? -1 : 1, kLongSeekSeconds); break;
    case PlayKey::kFullScreen:
      screen_.toggleFullScreen();
      repaint_ = true;
      break;
  }
  return true;
}

// Paused at 2000 with 882 samples a frame, one step back goes from 1764 to 882.
void Player::step(int64_t direction, double seconds) {
  const int64_t by = seconds > 0 ? static_cast<int64_t>(seconds * layout_.sampleRate) : samplesPerFrame_;
  // From the start of the frame on show, so that a step lands on a frame.
  const int64_t target = (clock_.position() / samplesPerFrame_) * samplesPerFrame_ + direction * by;
  // Stops at the last frame's start, since reaching end_ would end playback or loop it.
  clock_.moveTo(std::clamp<int64_t>(target, 0, end_ - samplesPerFrame_));
}
