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
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

const char kPlayHelp[] =
    "usage: tessra play FILE [--loop]\n"
    "\n"
    "Plays the file in a window (twice as large; resize it, or go full screen,\n"
    "for other whole multiples) at its true speed with its sound, the picture\n"
    "kept in step with the sound. Without a sound device it plays silently at\n"
    "the frame rate the sound implies. --loop plays it again from the start\n"
    "each time it ends.\n"
    "\n"
    "  space        pause and go on\n"
    "  left, right  one frame back or on while paused; 5 seconds while playing\n"
    "  down, up     a minute back or on\n"
    "  f            full screen, and back\n"
    "  q, close     quit\n";

namespace {

constexpr double kSeekSeconds = 5;
constexpr double kLongSeekSeconds = 60;
// The keys, where people look for them: in the window's title.
constexpr char kKeysInTitle[] = "  (space pause, arrows seek, f full screen, q quit)";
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

// The file opened for playing; the empty text, or why it cannot be played.
// `status` is what the run ends with once played: 1 for a file that is not
// sound, said here, whose whole records are played.
std::string openForPlaying(const std::string& file, TessraReader& reader, int& status) {
  const std::string error = reader.open(file);
  if (!error.empty()) return file + ": " + error;
  const TessraLayout& layout = reader.layout();
  if (!framesUsable(layout)) return file + ": " + problemText(layout);
  status = layout.problems.empty() ? 0 : 1;
  if (status != 0) reportFailure(file + ": " + problemText(layout) + "; its whole records are played");
  return std::string();
}

// The sound device for the file's sound, or 0 when there is none to be had.
SDL_AudioDeviceID openSoundDevice(const TessraLayout& layout) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(std::lround(layout.sampleRate));
  want.format = AUDIO_S8;
  want.channels = static_cast<Uint8>(layout.header.channels == 2 ? 2 : 1);
  want.samples = 512;
  return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

// The loop of play: sound kept queued ahead, the frame of the clock's time
// shown, and the keys.
class Player {
 public:
  Player(const std::string& file, TessraReader& reader, SDL_Window* window, SDL_AudioDeviceID device, bool loop)
      : file_(file),
        reader_(reader),
        layout_(reader.layout()),
        window_(window),
        device_(device),
        channels_(layout_.header.channels == 2 ? 2 : 1),
        samplesPerFrame_(layout_.header.samplesPerFrame),
        end_(layout_.records * samplesPerFrame_),
        loop_(loop),
        clock_(device, channels_, layout_.sampleRate) {}

  // Plays to the end or until the user quits. False when a frame could not
  // be read (said).
  bool play() {
    // The time played counts from here, not from before the window opened.
    clock_.moveTo(0);
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
    for (;;) {
      clock_.keepUp();
      if (!queueSound()) return false;
      const int64_t position = clock_.position();
      if (position >= end_) {
        if (!loop_) return true;  // played to the end
        clock_.moveTo(0);
        continue;
      }
      if (!show(std::clamp<int64_t>(position / samplesPerFrame_, 0, layout_.records - 1))) return false;
      if (!takeEvents()) return true;
    }
  }

 private:
  // Keeps the sound queued a little ahead of what plays.
  bool queueSound() {
    while (device_ != 0 && !clock_.paused() && clock_.queuedUpTo() < end_ &&
           clock_.queuedUpTo() - clock_.position() < kQueueAheadSeconds * layout_.sampleRate) {
      const int64_t frame = clock_.queuedUpTo() / samplesPerFrame_;
      if (!read(frame)) return false;
      const int64_t from = clock_.queuedUpTo() - frame * samplesPerFrame_;
      sound_.clear();
      for (int64_t i = from; i < samplesPerFrame_; ++i) {
        sound_.push_back(record_->left[i]);
        if (channels_ == 2) sound_.push_back(record_->right[i]);
      }
      SDL_QueueAudio(device_, sound_.data(), static_cast<Uint32>(sound_.size()));
      clock_.queued(samplesPerFrame_ - from);
    }
    return true;
  }

  // Shows `frame` unless it is on show and the window needs no painting.
  bool show(int64_t frame) {
    if (frame == shown_ && !repaint_) return true;
    if (!read(frame)) return false;
    HamColourRow colours;
    for (int y = 0; y < layout_.header.height; ++y) {
      decodeStoredRow(record_->frame, y, colours);
      for (int x = 0; x < kRowPixels; ++x) picture_[y * kPictureWidth + x] = displayColour(colours[x]);
    }
    paintRows(window_, picture_.data(), layout_.header.height, 0, layout_.header.height, true);
    shown_ = frame;
    repaint_ = false;
    return true;
  }

  bool read(int64_t frame) {
    if (reader_.readRecord(frame, *record_)) return true;
    reportFailure(file_ + ": could not read frame " + std::to_string(frame + 1));
    return false;
  }

  // Waits a moment for events and takes them all. False when the user quits.
  bool takeEvents() {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 5)) return true;
    do {
      if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        return false;
      }
      if (event.type == SDL_WINDOWEVENT &&
          (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        repaint_ = true;
      }
      if (event.type == SDL_KEYDOWN && !takeKey(event.key.keysym.sym)) return false;
    } while (SDL_PollEvent(&event));
    return true;
  }

  // False for the key that quits.
  bool takeKey(SDL_Keycode key) {
    switch (key) {
      case SDLK_q: return false;
      case SDLK_SPACE: clock_.setPaused(!clock_.paused()); break;
      case SDLK_LEFT:
      case SDLK_RIGHT: {
        const double seconds = clock_.paused() ? 0 : kSeekSeconds;
        step(key == SDLK_LEFT ? -1 : 1, seconds);
        break;
      }
      case SDLK_DOWN:
      case SDLK_UP: step(key == SDLK_DOWN ? -1 : 1, kLongSeekSeconds); break;
      case SDLK_f: toggleFullScreen(); break;
      default: break;
    }
    return true;
  }

  // `seconds` back or on (a frame for 0).
  void step(int64_t direction, double seconds) {
    const int64_t by = seconds > 0 ? static_cast<int64_t>(seconds * layout_.sampleRate) : samplesPerFrame_;
    // Frame starts, so that a step lands on a frame.
    const int64_t target = (clock_.position() / samplesPerFrame_) * samplesPerFrame_ + direction * by;
    clock_.moveTo(std::clamp<int64_t>(target, 0, end_ - samplesPerFrame_));
  }

  void toggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
  }

  const std::string& file_;
  TessraReader& reader_;
  const TessraLayout& layout_;
  SDL_Window* window_;
  SDL_AudioDeviceID device_;
  const int channels_;
  const int64_t samplesPerFrame_;
  const int64_t end_;
  const bool loop_;
  PlayClock clock_;
  std::unique_ptr<TessraRecord> record_ = std::make_unique<TessraRecord>();
  std::vector<uint32_t> picture_ = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0);
  std::vector<int8_t> sound_;
  int64_t shown_ = -1;
  bool repaint_ = true;
};

}  // namespace

int runPlay(const std::vector<std::string>& arguments) {
  enum OptionCode { kLoop = 256 };
  static const option kOptions[] = {{"loop", no_argument, nullptr, kLoop}, {nullptr, 0, nullptr, 0}};
  bool loop = false;
  CommandLine line = readCommandLine(arguments, kOptions, [&loop](const OptionSeen&) {
    loop = true;
    return std::string();
  });
  if (line.help) return std::fputs(kPlayHelp, stdout), 0;
  if (!line.complaint.empty()) return reportCommandLineError("play", line.complaint);
  if (line.names.size() != 1) return std::fputs(kPlayHelp, stderr), 1;
  const std::string& file = line.names[0];
  TessraReader reader;
  int status = 0;
  if (std::string error = openForPlaying(file, reader, status); !error.empty()) return reportFailure(error);
  if (!displayNamed()) return reportFailure("play: no display to show the window on (DISPLAY is not set)");
  paintWithoutGraphicsDriver();
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return reportFailure(std::string("play: cannot open the display: ") + SDL_GetError());

  // From here on every way out ends SDL with the process: endPlaying().
  const SDL_AudioDeviceID device = openSoundDevice(reader.layout());
  // Sized by the picture, the file's own rows, twice as large.
  const int rows = std::clamp<int>(reader.layout().header.height, 1, kPictureHeight);
  SDL_Window* window =
      SDL_CreateWindow(("tessra - " + file + kKeysInTitle).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       2 * kPictureWidth, 2 * rows, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!window) endPlaying(reportFailure(std::string("play: cannot open a window: ") + SDL_GetError()));
  SDL_SetWindowMinimumSize(window, kPictureWidth, rows);
  auto player = std::make_unique<Player>(file, reader, window, device, loop);
  endPlaying(player->play() ? status : 1);
}
