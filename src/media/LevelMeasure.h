#ifndef AVI2TESSRA_MEDIA_LEVELMEASURE_H_
#define AVI2TESSRA_MEDIA_LEVELMEASURE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/SoundFilter.h"

// The part of a file's sound that a conversion takes.
struct SoundSpan {
  std::string file;      // a regular file, opened again for each reading
  int stream = -1;       // its index among all the file's streams
  int64_t fromNs = 0;    // in the file's own clock
  int64_t lengthNs = 0;  // 0: to its end
};

// The level that brings the span's sound, made as `shape` says, to
// `shape.loudness` with its true peaks at most kTruePeakLimitDb, the
// limiter never cutting more than kLargestPeakCutDb (unless
// `shape.ffmpegDefaults`): a sound whose peaks would need more is brought
// up less, and `reachedLufs` says how far. The sound is read once to
// measure it; where the gain would push the peaks over the limit, it is
// read again through the gain and the limiter, and the gain raised by what
// the limiter took, as far as the bound allows (and the limit lowered by
// what got past it).
//
// Nothing when it cannot be measured: the file unreadable, its sound too
// short or too quiet to be gated, or a stop asked for on the way.
std::optional<MeasuredLevel> measureLevel(const SoundSpan& span, const SoundShape& shape);
// The same for sound held in memory, decoded: `sound` in its order.
std::optional<MeasuredLevel> measureLevel(const std::vector<const AVFrame*>& sound, const SoundShape& shape);

#endif  // AVI2TESSRA_MEDIA_LEVELMEASURE_H_
