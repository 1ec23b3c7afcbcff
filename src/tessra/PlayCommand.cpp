// tessra play: the file at its true speed in a window, with its sound, the
// picture paced by the sound clock.

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "format/TessraReader.h"
#include "ham/Ham6Decoder.h"
#include "preview/PreviewWindow.h"
#include "preview/ScaledPainter.h"
#include "tessra/Commands.h"

const char kPlayHelp[] =
    "usage: tessra play FILE\n"
    "\n"
    "Plays the file in a window (twice as large; resize it for other whole\n"
    "multiples) at its true speed with its sound, the picture kept in step with\n"
    "the sound. Without a sound device it plays silently at the frame rate the\n"
    "sound implies.\n"
    "\n"
    "  space        pause and go on\n"
    "  left, right  one frame back or on while paused; 5 seconds while playing\n"
    "  q, close     quit\n";

namespace {

constexpr double kSeekSeconds = 5;
// How much sound is kept queued ahead of what plays.
constexpr double kQueueAheadSeconds = 0.25;
// How far the sound device may fall behind the time played before the
// clock stops following it.
constexpr double kMostSoundLagSeconds = 0.5;

// Where playback stands, in samples per channel from the file's start. With
// a sound device its clock is the samples it has played; without one, the
// time since playback started.
//
// A device can stop taking sound (a sound server that stalls, a driver
// starved of the processor, an output nobody reads): the picture must not
// freeze with it. keepUp() moves the clock on with the time played once the
// device has fallen further behind than it ever does while it plays, and
// the sound starts again from there.
class PlayClock {
 public:
  PlayClock(SDL_AudioDeviceID device, int channels, double sampleRate)
      : device_(device), channels_(channels), sampleRate_(sampleRate) {}

  int64_t position() const {
    if (paused_) return base_;
    if (device_ != 0) return queuedUpTo_ - static_cast<int64_t>(SDL_GetQueuedAudioSize(device_)) / channels_;
    return byTime();
  }
  // Call once a turn of the player's loop.
  void keepUp() {
    if (paused_ || device_ == 0) return;
    const int64_t played = byTime();
    if (played - position() > static_cast<int64_t>(kMostSoundLagSeconds * sampleRate_)) moveTo(played);
  }
  // Sound queued so far reaches this far.
  int64_t queuedUpTo() const { return queuedUpTo_; }
  void queued(int64_t samples) { queuedUpTo_ += samples; }

  void moveTo(int64_t samples) {
    base_ = samples;
    queuedUpTo_ = samples;
    startTicks_ = SDL_GetTicks64();
    if (device_ != 0) SDL_ClearQueuedAudio(device_);
  }
  void setPaused(bool paused) {
    if (paused == paused_) return;
    if (paused) {
      base_ = position();
      // What is queued is dropped and queued again on going on.
      moveTo(base_);
    } else {
      moveTo(base_);
    }
    paused_ = paused;
    if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  }
  bool paused() const { return paused_; }

 private:
  // The samples the time since the last start or move stands for.
  int64_t byTime() const {
    return base_ + static_cast<int64_t>(static_cast<double>(SDL_GetTicks64() - startTicks_) * sampleRate_ / 1000.0);
  }

  SDL_AudioDeviceID device_;
  int channels_;
  double sampleRate_;
  bool paused_ = false;
  int64_t base_ = 0;
  int64_t queuedUpTo_ = 0;
  uint64_t startTicks_ = SDL_GetTicks64();
};

// Ends the process with `status`, at once: the window and the sound device
// go with it. Closing the device waits for its thread, and the C library's
// exit flushes what the device's driver buffered, neither of which a device
// that no longer takes sound ever lets go; taking the window down by hand
// only gives the display a chance to complain of what is already gone.
[[noreturn]] void endPlaying(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace

int runPlay(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    return std::fputs(kPlayHelp, stdout), 0;
  }
  if (arguments.size() != 1) return std::fputs(kPlayHelp, stderr), 1;
  const std::string& file = arguments[0];
  TessraReader reader;
  const std::string error = reader.open(file);
  if (!error.empty()) return reportFailure(file + ": " + error);
  const TessraLayout& layout = reader.layout();
  if (!framesUsable(layout)) return reportFailure(file + ": " + problemText(layout));
  // A file that is not sound is played from its whole records, said as
  // info says it, and ends as info does.
  const int status = layout.problems.empty() ? 0 : 1;
  if (status != 0) reportFailure(file + ": " + problemText(layout) + "; its whole records are played");
  if (!displayNamed()) return reportFailure("play: no display to show the window on (DISPLAY is not set)");
  paintWithoutGraphicsDriver();
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return reportFailure(std::string("play: cannot open the display: ") + SDL_GetError());

  const TessraHeader& h = layout.header;
  const int channels = h.channels == 2 ? 2 : 1;
  const int64_t samplesPerFrame = h.samplesPerFrame;
  SDL_AudioDeviceID device = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(std::lround(layout.sampleRate));
    want.format = AUDIO_S8;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 512;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  }
  PlayClock clock(device, channels, layout.sampleRate);

  SDL_Window* window = SDL_CreateWindow(("tessra - " + file).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        2 * kPictureWidth, 2 * kPictureHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window) return reportFailure(std::string("play: cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window, kPictureWidth, kPictureHeight);

  auto record = std::make_unique<TessraRecord>();
  std::vector<uint32_t> picture(kPictureWidth * kPictureHeight, 0);
  std::vector<int8_t> sound;
  HamColourRow colours;
  int64_t shown = -1;
  bool repaint = true;
  const int64_t end = layout.records * samplesPerFrame;
  // The time played counts from here, not from before the window opened.
  clock.moveTo(0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);

  for (;;) {
    clock.keepUp();
    // Keep the sound queued a little ahead of what plays.
    while (device != 0 && !clock.paused() && clock.queuedUpTo() < end &&
           clock.queuedUpTo() - clock.position() < kQueueAheadSeconds * layout.sampleRate) {
      const int64_t frame = clock.queuedUpTo() / samplesPerFrame;
      if (!reader.readRecord(frame, *record))
        return reportFailure(file + ": could not read frame " + std::to_string(frame + 1));
      const int64_t from = clock.queuedUpTo() - frame * samplesPerFrame;
      sound.clear();
      for (int64_t i = from; i < samplesPerFrame; ++i) {
        sound.push_back(record->left[i]);
        if (channels == 2) sound.push_back(record->right[i]);
      }
      SDL_QueueAudio(device, sound.data(), static_cast<Uint32>(sound.size()));
      clock.queued(samplesPerFrame - from);
    }

    const int64_t position = clock.position();
    if (position >= end) break;  // played to the end
    const int64_t frame = std::clamp<int64_t>(position / samplesPerFrame, 0, layout.records - 1);
    if (frame != shown || repaint) {
      if (!reader.readRecord(frame, *record))
        return reportFailure(file + ": could not read frame " + std::to_string(frame + 1));
      for (int y = 0; y < h.height; ++y) {
        decodeStoredRow(record->frame, y, colours);
        for (int x = 0; x < kRowPixels; ++x) picture[y * kPictureWidth + x] = displayColour(colours[x]);
      }
      paintRows(window, picture.data(), 0, kPictureHeight, true);
      shown = frame;
      repaint = false;
    }

    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 5)) continue;
    do {
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        endPlaying(status);
      }
      if (event.type == SDL_WINDOWEVENT &&
          (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        repaint = true;
      }
      if (event.type != SDL_KEYDOWN) continue;
      switch (event.key.keysym.sym) {
        case SDLK_q: endPlaying(status);
        case SDLK_SPACE: clock.setPaused(!clock.paused()); break;
        case SDLK_LEFT:
        case SDLK_RIGHT: {
          const int64_t direction = event.key.keysym.sym == SDLK_LEFT ? -1 : 1;
          const int64_t step =
              clock.paused() ? samplesPerFrame : static_cast<int64_t>(kSeekSeconds * layout.sampleRate);
          // Frame starts, so that a step lands on a frame.
          int64_t target = (clock.position() / samplesPerFrame) * samplesPerFrame + direction * step;
          target = std::clamp<int64_t>(target, 0, end - samplesPerFrame);
          clock.moveTo(target);
          break;
        }
        default: break;
      }
    } while (SDL_PollEvent(&event));
  }
  endPlaying(status);
}
