/*
 * Gives a Player its window, keys and sound through SDL. Screen paints pictures into one window
 * and turns SDL events into PlayInput, while Sound feeds the queue of one audio device. open()
 * builds both: it starts video, then tries the sound, then makes the window. A missing sound
 * device is only noted in soundStatus_, but a missing display or window makes open() fail.
 * screen() dereferences a pointer that open() fills last, so call it only after open() has
 * succeeded.
 */
#include "play/SdlPlayback.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Records.h"
#include "preview/PreviewWindow.h"
#include "preview/ScaledPainter.h"

class SdlPlayback::Screen : public PlayScreen {
 public:
  explicit Screen(SDL_Window* window) : window_(window) {}

  void show(const uint32_t* picture, int rows) override { paintRows(window_, picture, rows, 0, rows, true); }

  PlayInput wait(int milliseconds) override {
    PlayInput input;
    SDL_Event event;
    // Sleeps until the first event or the timeout, which returns an input with nothing set. The
    // loop below then drains what has queued up without sleeping again.
    if (!SDL_WaitEventTimeout(&event, milliseconds)) return input;
    do {
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        input.closed = true;
      }
      if (event.type == SDL_WINDOWEVENT &&
          (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        input.repaint = true;
      }
      if (event.type == SDL_KEYDOWN) {
        switch (event.key.keysym.sym) {
          case SDLK_q: input.keys.push_back(PlayKey::kQuit); break;
          case SDLK_SPACE: input.keys.push_back(PlayKey::kPause); break;
          case SDLK_LEFT: input.keys.push_back(PlayKey::kBack); break;
          case SDLK_RIGHT: input.keys.push_back(PlayKey::kOn); break;
          case SDLK_DOWN: input.keys.push_back(PlayKey::kLongBack); break;
          case SDLK_UP: input.keys.push_back(PlayKey::kLongOn); break;
          case SDLK_f: input.keys.push_back(PlayKey::kFullScreen); break;
          default: break;
        }
      }
    } while (SDL_PollEvent(&event));
    return input;
  }

  void toggleFullScreen() override {
    // The desktop flag includes the plain full-screen bit, so either kind counts as full. Asking
    // the window avoids a flag of our own that could drift from its real state.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

 private:
  SDL_Window* window_;
};

class SdlPlayback::Sound : public SoundQueue {
 public:
  Sound(SDL_AudioDeviceID device, int channels) : device_(device), channels_(channels) {}

  void queue(const int8_t* samples, size_t count) override {
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(count));
  }
  // SDL counts bytes, and a sample is one byte, so dividing by the channels gives moments of
  // sound: 1024 bytes in stereo are 512.
  int64_t waiting() const override { return static_cast<int64_t>(SDL_GetQueuedAudioSize(device_)) / channels_; }
  void clear() override { SDL_ClearQueuedAudio(device_); }
  void pause(bool paused) override { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

 private:
  SDL_AudioDeviceID device_;
  int channels_;
};

namespace {

// Keeps standard error away from the terminal while it lives: the sound
// libraries under SDL (ALSA, JACK) print their own failures there, which
// the program says in its own words instead.
class QuietStandardError {
 public:
  // Standard error belongs to the whole process, so what other threads print meanwhile is lost
  // too. The flush sends earlier buffered text out before the switch.
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
  }
  ~QuietStandardError() {
    // Flushed while still redirected, so that text buffered meanwhile does not reach the terminal
    // after the restore.
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlPlayback::SdlPlayback() = default;
// The window and the device are left to the end of the process: closing a
// device waits for its thread, which one that no longer takes sound never
// lets go.
SdlPlayback::~SdlPlayback() = default;

Status SdlPlayback::open(const std::string& title, const TessraLayout& layout) {
  if (!displayNamed()) return Status::failure("no display to show the window on (DISPLAY is not set)");
  paintWithoutGraphicsDriver();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Status::failure(std::string("cannot open the display: ") + SDL_GetError());

  openSound(layout);

  // Sized by the picture, the file's own rows, twice as large.
  const int rows = std::clamp<int>(layout.header.height, 1, kPictureHeight);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        2 * kPictureWidth, 2 * rows, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window) return Status::failure(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window, kPictureWidth, rows);
  screen_ = std::make_unique<Screen>(window);
  return Status();
}

void SdlPlayback::openSound(const TessraLayout& layout) {
  const int channels = layout.header.channels == 2 ? 2 : 1;
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    soundStatus_ = Status::failure(SDL_GetError());
  } else {
    // The callback stays null, which SDL requires for a device fed by SDL_QueueAudio().
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(std::lround(layout.sampleRate));
    want.format = AUDIO_S8;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 512;
    // Allowing no changes makes SDL convert to the hardware's format itself, so the byte
    // arithmetic in Sound holds. The device starts paused and is silent until pause(false).
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device != 0) {
      sound_ = std::make_unique<Sound>(device, channels);
    } else {
      soundStatus_ = Status::failure(SDL_GetError());
    }
  }
}

PlayScreen& SdlPlayback::screen() { return *screen_; }

SoundQueue* SdlPlayback::sound() { return sound_.get(); }

Milliseconds sdlMilliseconds() {
  // The 64-bit count does not wrap after some 49 days as the 32-bit one does.
  return [] { return SDL_GetTicks64(); };
}
