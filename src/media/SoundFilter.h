#ifndef AVI2TESSRA_MEDIA_SOUNDFILTER_H_
#define AVI2TESSRA_MEDIA_SOUNDFILTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "media/FilterChain.h"

struct AVFrame;

// What the sound is made into.
struct SoundShape {
  int rate = 11025;       // samples per second and channel
  int channels = 1;       // 1 or 2
  bool normalise = true;  // to `loudness`, EBU R128, with a true-peak limit
  double loudness = -16;  // LUFS
};

// The sound path of tessra convert as one FFmpeg filter graph: sound of more
// than two channels is mixed down so that the centre (dialogue) keeps its
// level, brought to the loudness asked for, resampled, and quantised to
// unsigned 8 bits with triangular dither rather than cut.
//
// The graph is made for the first sound and made again, after the old one
// has given out what it held, whenever the sound changes its form (a
// channel count, a rate, a sample format).
class SoundFilter {
 public:
  explicit SoundFilter(const SoundShape& shape) : shape_(shape) {}
  ~SoundFilter();
  SoundFilter(const SoundFilter&) = delete;
  SoundFilter& operator=(const SoundFilter&) = delete;

  // Takes `decoded` and appends what comes out, interleaved unsigned
  // samples, to `out`. False with error() when the sound cannot be made so.
  bool push(const AVFrame* decoded, std::vector<uint8_t>& out);
  // The end of the sound: appends all the graph still holds.
  void finish(std::vector<uint8_t>& out);
  const std::string& error() const { return error_; }
  const std::string& description() const { return description_; }

 private:
  bool build(const AVFrame* decoded);
  void drain(std::vector<uint8_t>& out);

  const SoundShape shape_;
  FilterChain chain_;
  AVFrame* filtered_ = nullptr;
  int format_ = -1, rate_ = 0, channels_ = 0;
  uint64_t layout_ = 0;
  std::string description_;
  std::string error_;
};

#endif  // AVI2TESSRA_MEDIA_SOUNDFILTER_H_
