#include "media/LevelMeasure.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "core/StopRequest.h"
#include "media/MediaFile.h"

namespace {

constexpr AVRational kNsBase = {1, 1000000000};

// The loudness of the span's sound through `shape`'s filters, unknown when
// the reading failed or was stopped.
HeardLoudness hear(const SoundSpan& span, const SoundShape& shape) {
  MediaFile media;
  if (!media.open(span.file).ok()) return {};
  if (span.stream < 0 || span.stream >= static_cast<int>(media.format->nb_streams)) return {};
  if (!MediaFile::openDecoder(media.format, span.stream, media.sound).ok()) return {};
  media.soundStream = span.stream;
  media.readOnly(span.stream);
  // From a little before the span: the frames before it are let go below.
  // A file that cannot seek is read from its start.
  if (span.fromNs > 0) {
    av_seek_frame(media.format, -1, av_rescale(span.fromNs - kSoundSeekLeadNs, AV_TIME_BASE, 1000000000),
                  AVSEEK_FLAG_BACKWARD);
  }
  SoundFilter filter(shape, SoundFilter::Purpose::kMeasure);
  std::vector<uint8_t> none;  // a measuring filter gives out no samples
  bool past = false, failed = false;
  const auto onSound = [&](AVStream* stream, AVFrame* decoded) {
    if (past || failed) return;
    const int64_t stamp = decoded->best_effort_timestamp;
    if (stamp != AV_NOPTS_VALUE) {
      const int64_t startNs = av_rescale_q(stamp, stream->time_base, kNsBase);
      const int64_t lastsNs =
          av_rescale_q(decoded->nb_samples, AVRational{1, std::max(1, decoded->sample_rate)}, kNsBase);
      if (startNs + lastsNs <= span.fromNs) return;
      if (span.lengthNs > 0 && startNs >= span.fromNs + span.lengthNs) {
        past = true;
        return;
      }
    }
    failed = !filter.push(decoded, none).ok();
  };
  const auto onPicture = [](AVStream*, AVFrame*) {};
  while (!past && !failed && !stopRequested() && !media.ended) media.pump(onPicture, onSound);
  if (failed || stopRequested()) return {};
  filter.finish(none);
  return filter.heard();
}

// `level` with whether it falls short of the loudness asked: by more than
// the 0.5 LU a measurement is good for.
MeasuredLevel finished(MeasuredLevel level, const SoundShape& shape) {
  level.shortOfAsked = level.reachedLufs < shape.loudness - 0.5;
  return level;
}

// The loudness of `sound` through `shape`'s filters.
HeardLoudness hearHeld(const std::vector<const AVFrame*>& sound, const SoundShape& shape) {
  SoundFilter filter(shape, SoundFilter::Purpose::kMeasure);
  std::vector<uint8_t> none;  // a measuring filter gives out no samples
  for (const AVFrame* frame : sound) {
    if (!filter.push(frame, none).ok()) return {};
  }
  filter.finish(none);
  return filter.heard();
}

// The level for `shape` of the sound `hear` hears through the filters of
// the shape it is given.
std::optional<MeasuredLevel> levelOf(const std::function<HeardLoudness(const SoundShape&)>& hear,
                                     const SoundShape& shape) {
  SoundShape plain = shape;
  plain.level.reset();
  const HeardLoudness first = hear(plain);
  if (!first.known) return std::nullopt;
  MeasuredLevel level;
  level.gainDb = shape.loudness - first.integrated;
  level.reachedLufs = shape.loudness;
  // The most gain the limiter can follow within its bound on cuts.
  const double mostGainDb = shape.ffmpegDefaults ? std::numeric_limits<double>::infinity()
                                                 : kTruePeakLimitDb + kLargestPeakCutDb - first.truePeakDb;
  if (level.gainDb > mostGainDb) {
    level.gainDb = mostGainDb;
    level.reachedLufs = first.integrated + mostGainDb;
  }
  if (first.truePeakDb + level.gainDb <= kTruePeakLimitDb) return finished(level, shape);
  // The limiter takes loudness off the peaks it holds down, and lets a
  // little past it when the sound is made at its own rate: heard again
  // through both, the gain makes up for the one (as far as the bound on
  // cuts allows) and the limit for the other.
  SoundShape limited = shape;
  limited.level = level;
  const HeardLoudness second = hear(limited);
  if (!second.known) return std::nullopt;
  const double madeUpDb = std::min(level.gainDb + level.reachedLufs - second.integrated, mostGainDb);
  level.reachedLufs = second.integrated + madeUpDb - level.gainDb;
  level.gainDb = madeUpDb;
  level.peakLimitDb -= std::max(0.0, second.truePeakDb - kTruePeakLimitDb);
  return finished(level, shape);
}

}  // namespace

std::optional<MeasuredLevel> measureLevel(const SoundSpan& span, const SoundShape& shape) {
  return levelOf([&span](const SoundShape& heard) { return hear(span, heard); }, shape);
}

std::optional<MeasuredLevel> measureLevel(const std::vector<const AVFrame*>& sound, const SoundShape& shape) {
  return levelOf([&sound](const SoundShape& heard) { return hearHeld(sound, heard); }, shape);
}
