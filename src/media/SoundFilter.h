#ifndef AVI2TESSRA_MEDIA_SOUNDFILTER_H_
#define AVI2TESSRA_MEDIA_SOUNDFILTER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Status.h"
#include "media/FilterChain.h"

struct AVFrame;

// The highest true peak the loudness filters let through, dBTP: room for a
// player's resampling before 8 bits clip.
constexpr double kTruePeakLimitDb = -1.5;

// The most a limiter may take off a peak, dB: a sound whose peaks would
// need more is brought up less instead. Cut by more, speech loses the
// strength of its syllables and drums their attack.
constexpr double kLargestPeakCutDb = 3;

// A level found by measuring the sound first: a fixed gain, then a limiter
// that keeps the true peaks under a limit.
struct MeasuredLevel {
  double gainDb = 0;
  double peakLimitDb = kTruePeakLimitDb;
  // The loudness the sound reaches, LUFS: short of the one asked for where
  // its peaks would have needed cuts of more than kLargestPeakCutDb.
  double reachedLufs = 0;
  bool shortOfAsked = false;
};

// What the sound is made into.
struct SoundShape {
  int rate = 11025;       // samples per second and channel
  int channels = 1;       // 1 or 2
  bool normalise = true;  // to `loudness`, EBU R128, with a true-peak limit
  double loudness = -16;  // LUFS
  // FFmpeg's own resampler and limiter as they stand, as `ffmpeg -ar`
  // makes sound, instead of the SoX resampler and a limiter whose cuts
  // are bounded: for output that must match what was made that way.
  bool ffmpegDefaults = false;
  // Set: the loudness is reached by this level, measured beforehand, instead
  // of by a filter that reads 3 s ahead and falls short on a short input.
  std::optional<MeasuredLevel> level;
};

// The loudness a measuring SoundFilter heard.
struct HeardLoudness {
  bool known = false;        // false: too short or too quiet to be gated
  double integrated = -70;   // LUFS
  double truePeakDb = -200;  // dBTP
};

// The sound path of tessra convert as one FFmpeg filter graph: sound of more
// than two channels is mixed down so that the centre (dialogue) keeps its
// level, brought to the loudness asked for, resampled, and quantised to
// unsigned 8 bits with triangular dither rather than cut.
//
// The graph is made for the first sound and made again, after the old one
// has given out what it held, whenever the sound changes its form (a
// channel count, a rate, a sample format).
//
// A filter made to measure goes the same way up to the quantising, and
// ends there with a loudness meter instead: it gives out no samples.
class SoundFilter {
 public:
  enum class Purpose { kSamples, kMeasure };
  explicit SoundFilter(const SoundShape& shape, Purpose purpose = Purpose::kSamples)
      : shape_(shape), purpose_(purpose) {}
  ~SoundFilter();
  SoundFilter(const SoundFilter&) = delete;
  SoundFilter& operator=(const SoundFilter&) = delete;

  // Takes `decoded` and appends what comes out, interleaved unsigned
  // samples, to `out`. A failure when the sound cannot be made so.
  Status push(const AVFrame* decoded, std::vector<uint8_t>& out);
  // The end of the sound: appends all the graph still holds.
  void finish(std::vector<uint8_t>& out);
  const std::string& description() const { return description_; }
  // What a filter made to measure heard so far; final after finish().
  const HeardLoudness& heard() const { return heard_; }

 private:
  Status build(const AVFrame* decoded);
  void drain(std::vector<uint8_t>& out);
  void noteLoudness(const AVFrame* filtered);

  const SoundShape shape_;
  const Purpose purpose_;
  HeardLoudness heard_;
  FilterChain chain_;
  AVFrame* filtered_ = nullptr;
  AVFrame* given_ = nullptr;  // what the graph is given, stamped anew
  int64_t samplesGiven_ = 0;  // to this graph, per channel
  int format_ = -1, rate_ = 0, channels_ = 0;
  uint64_t layout_ = 0;
  std::string description_;
};

#endif  // AVI2TESSRA_MEDIA_SOUNDFILTER_H_
