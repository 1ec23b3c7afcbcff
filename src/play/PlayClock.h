#ifndef AVI2TESSRA_PLAY_PLAYCLOCK_H_
#define AVI2TESSRA_PLAY_PLAYCLOCK_H_

#include <cstddef>
#include <cstdint>
#include <functional>

// What plays the sound: samples queued ahead of what it has played.
class SoundQueue {
 public:
  virtual ~SoundQueue() = default;
  // Queues `count` interleaved samples.
  virtual void queue(const int8_t* samples, size_t count) = 0;
  // Samples per channel queued and not yet played.
  virtual int64_t waiting() const = 0;
  // Drops what is queued.
  virtual void clear() = 0;
  virtual void pause(bool paused) = 0;
};

// Milliseconds from any fixed point on, never going back.
using Milliseconds = std::function<uint64_t()>;

// Where playback stands, in samples per channel from the file's start. With
// a sound queue its clock is the samples it has played; without one, the
// time since playback started.
//
// A device can stop taking sound (a sound server that stalls, a driver
// starved of the processor, an output nobody reads): the picture must not
// freeze with it. keepUp() moves the clock on with the time played once the
// device has fallen further behind than it ever does while it plays, and
// the sound starts again from there.
class PlayClock {
 public:
  // `sound` may be null (no sound device); it must outlive the clock.
  PlayClock(SoundQueue* sound, double sampleRate, Milliseconds now);

  int64_t position() const;
  // Call once a turn of the player's loop.
  void keepUp();
  // Sound queued so far reaches this far.
  int64_t queuedUpTo() const { return queuedUpTo_; }
  void queued(int64_t samples) { queuedUpTo_ += samples; }

  // Plays on from `samples`, dropping what was queued.
  void moveTo(int64_t samples);
  void setPaused(bool paused);
  bool paused() const { return paused_; }

 private:
  // The samples the time since the last start or move stands for.
  int64_t byTime() const;

  SoundQueue* sound_;
  double sampleRate_;
  Milliseconds now_;
  bool paused_ = false;
  int64_t base_ = 0;
  int64_t queuedUpTo_ = 0;
  uint64_t startMs_ = 0;
};

#endif  // AVI2TESSRA_PLAY_PLAYCLOCK_H_
