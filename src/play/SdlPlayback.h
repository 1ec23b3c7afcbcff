#ifndef AVI2TESSRA_PLAY_SDLPLAYBACK_H_
#define AVI2TESSRA_PLAY_SDLPLAYBACK_H_

#include <memory>
#include <string>

#include "core/Status.h"
#include "format/TessraReader.h"
#include "play/PlayClock.h"
#include "play/Player.h"

struct SDL_Window;

// The window a file plays in and the sound device it plays to, through SDL,
// for a Player.
class SdlPlayback {
 public:
  SdlPlayback();
  ~SdlPlayback();
  SdlPlayback(const SdlPlayback&) = delete;
  SdlPlayback& operator=(const SdlPlayback&) = delete;

  // Opens the display and a window titled `title`, twice the size of
  // `layout`'s picture, and a sound device for its sound if one can be had.
  // A failure says why there is no window. Call on the main thread, once.
  Status open(const std::string& title, const TessraLayout& layout);

  PlayScreen& screen();
  // Null when no sound device opened: soundStatus() says why.
  SoundQueue* sound();
  // Why no sound device opened, in SDL's words; ok when one did.
  const Status& soundStatus() const { return soundStatus_; }

 private:
  // The sound device, or soundStatus_ saying why there is none; what the
  // sound libraries print on the way is kept off the terminal.
  void openSound(const TessraLayout& layout);

  class Screen;
  class Sound;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Sound> sound_;
  Status soundStatus_;
};

// SDL's milliseconds, for a PlayClock.
Milliseconds sdlMilliseconds();

#endif  // AVI2TESSRA_PLAY_SDLPLAYBACK_H_
