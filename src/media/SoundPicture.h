#ifndef AVI2TESSRA_MEDIA_SOUNDPICTURE_H_
#define AVI2TESSRA_MEDIA_SOUNDPICTURE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/Status.h"
#include "media/FilterChain.h"

struct AVFrame;

// Pictures made from a sound, for a file of sound alone: its waves
// (libavfilter's showwaves) or its spectrum scrolling by (showspectrum),
// `fps` pictures a second of 320 pixels by `height` rows, 8-bit RGB.
class SoundPicture {
 public:
  enum class Kind { kWaves, kSpectrum };

  // Each picture made, and its time in nanoseconds from the first sound
  // taken. The frame is the graph's, until the call returns.
  using OnPicture = std::function<void(const AVFrame* picture, int64_t timeNs)>;

  // Every picture made goes to `onPicture`.
  SoundPicture(Kind kind, int fps, int height, OnPicture onPicture)
      : kind_(kind), fps_(fps), height_(height), onPicture_(std::move(onPicture)) {}
  ~SoundPicture();
  SoundPicture(const SoundPicture&) = delete;
  SoundPicture& operator=(const SoundPicture&) = delete;

  // Takes decoded sound; a failure when the graph could not be made or
  // refused it.
  Status push(const AVFrame* decoded);
  // At the end of the sound: the pictures the graph still holds. Once only;
  // later calls do nothing.
  void finish();

  const std::string& description() const { return description_; }

 private:
  Status build(const AVFrame* decoded);
  void drain();

  const Kind kind_;
  const int fps_;
  const int height_;
  const OnPicture onPicture_;
  FilterChain chain_;
  AVFrame* made_ = nullptr;
  int64_t pictures_ = 0;
  int64_t samples_ = 0;  // taken so far
  std::string description_;
};

#endif  // AVI2TESSRA_MEDIA_SOUNDPICTURE_H_
