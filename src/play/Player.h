#ifndef AVI2TESSRA_PLAY_PLAYER_H_
#define AVI2TESSRA_PLAY_PLAYER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/TessraReader.h"
#include "play/PlayClock.h"

// What the user asks of the player.
enum class PlayKey {
  kQuit,
  kPause,  // and go on
  kBack,   // a frame while paused, 5 s while playing
  kOn,
  kLongBack,  // a minute
  kLongOn,
  kFullScreen,  // and back
};

// What came from the player's window while it waited.
struct PlayInput {
  bool closed = false;   // the window was closed
  bool repaint = false;  // uncovered or resized: the picture is to be shown again
  std::vector<PlayKey> keys;
};

// Where the player shows its pictures and hears the user.
class PlayScreen {
 public:
  virtual ~PlayScreen() = default;
  // Shows `picture`: `rows` rows of kRowPixels pixels, 0x00RRGGBB.
  virtual void show(const uint32_t* picture, int rows) = 0;
  // Waits at most `milliseconds` for the user, and takes all that came.
  virtual PlayInput wait(int milliseconds) = 0;
  virtual void toggleFullScreen() = 0;
};

// The loop of play: the sound kept queued a little ahead of what plays, the
// frame of the clock's time shown, and the keys.
class Player {
 public:
  // REQUIRES: `reader` holds a file whose frames can be used
  // (framesUsable()); it, `screen` and `sound` (null: no sound device)
  // outlive the player.
  Player(const std::string& file, TessraReader& reader, PlayScreen& screen, SoundQueue* sound, Milliseconds now,
         bool loop);

  // Plays to the end (again and again with `loop`) or until the user quits.
  // A failure when a frame could not be read.
  Status play();

 private:
  bool queueSound();
  // Shows `frame` unless it is on show and needs no painting.
  bool show(int64_t frame);
  bool read(int64_t frame);
  // False for the key that quits.
  bool take(PlayKey key);
  // `seconds` back or on (a frame for 0).
  void step(int64_t direction, double seconds);

  const std::string file_;
  TessraReader& reader_;
  const TessraLayout& layout_;
  PlayScreen& screen_;
  SoundQueue* sound_;
  const int channels_;
  const int64_t samplesPerFrame_;
  const int64_t end_;
  const bool loop_;
  PlayClock clock_;
  std::unique_ptr<TessraRecord> record_ = std::make_unique<TessraRecord>();
  std::vector<uint32_t> picture_;
  std::vector<int8_t> samples_;
  int64_t shown_ = -1;
  bool repaint_ = true;
  Status failure_;  // why a frame could not be read
};

#endif  // AVI2TESSRA_PLAY_PLAYER_H_
