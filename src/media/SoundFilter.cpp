#include "media/SoundFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media/FilterChain.h"

namespace {

// The most the triangular dither and the rounding to 8 bits move a sample:
// one step and a half of 1/128, and half a step more for the peaks between
// samples.
constexpr double kDitherPeak = 2.0 / 128;

// A layout's order-free mask; 0 for layouts without one.
uint64_t maskOf(const AVChannelLayout& layout) { return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0; }

// The "pan" that mixes surround sound down to `channels`, the centre at its
// own level in mono and at -3 dB in each of two channels (the same loudness
// once both play), the surrounds beside the fronts; the low-frequency
// channel left out. Empty when the input has no centre to keep.
std::string downmixOf(uint64_t mask, int inputChannels, int channels) {
  if (inputChannels <= 2 || !(mask & AV_CH_FRONT_CENTER)) return std::string();
  auto terms = [mask](std::initializer_list<std::pair<uint64_t, const char*>> wanted) {
    std::string sum;
    for (const auto& [channel, text] : wanted) {
      if (!(mask & channel)) continue;
      if (!sum.empty()) sum += '+';
      sum += text;
    }
    return sum;
  };
  if (channels == 1) {
    return "pan=mono|c0=" + terms({{AV_CH_FRONT_CENTER, "FC"},
                                   {AV_CH_FRONT_LEFT, "0.5*FL"},
                                   {AV_CH_FRONT_RIGHT, "0.5*FR"},
                                   {AV_CH_BACK_LEFT, "0.35*BL"},
                                   {AV_CH_BACK_RIGHT, "0.35*BR"},
                                   {AV_CH_SIDE_LEFT, "0.35*SL"},
                                   {AV_CH_SIDE_RIGHT, "0.35*SR"}});
  }
  return "pan=stereo|FL=" +
         terms({{AV_CH_FRONT_LEFT, "FL"},
                {AV_CH_FRONT_CENTER, "0.707*FC"},
                {AV_CH_BACK_LEFT, "0.707*BL"},
                {AV_CH_SIDE_LEFT, "0.707*SL"}}) +
         "|FR=" +
         terms({{AV_CH_FRONT_RIGHT, "FR"},
                {AV_CH_FRONT_CENTER, "0.707*FC"},
                {AV_CH_BACK_RIGHT, "0.707*BR"},
                {AV_CH_SIDE_RIGHT, "0.707*SR"}});
}

}  // namespace

SoundFilter::~SoundFilter() {
  freeFilterChain(chain_);
  av_frame_free(&filtered_);
  av_frame_free(&given_);
}

Status SoundFilter::build(const AVFrame* decoded) {
  const AVChannelLayout& in = decoded->ch_layout;
  char layout[128] = {};
  if (in.order == AV_CHANNEL_ORDER_UNSPEC) {
    AVChannelLayout guessed;
    av_channel_layout_default(&guessed, in.nb_channels);
    av_channel_layout_describe(&guessed, layout, sizeof layout);
  } else {
    av_channel_layout_describe(&in, layout, sizeof layout);
  }
  const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(decoded->format));
  char arguments[256];
  std::snprintf(arguments, sizeof arguments, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                decoded->sample_rate, decoded->sample_rate, format ? format : "none", layout);

  std::string chain;
  auto add = [&chain](const std::string& filter) {
    if (filter.empty()) return;
    if (!chain.empty()) chain += ',';
    chain += filter;
  };
  add(downmixOf(maskOf(in), in.nb_channels, shape_.channels));
  const std::string layoutName = shape_.channels == 2 ? "stereo" : "mono";
  const bool measuring = purpose_ == Purpose::kMeasure;
  char step[200];
  if ((shape_.normalise && shape_.level) || measuring) {
    // Floats in the output's channels from here on, so that what is
    // measured is the sound that is made, mixed the same way.
    add("aformat=sample_fmts=flt:channel_layouts=" + layoutName);
  }
  // The SoX resampler at its very high quality: flat to 95% of the band,
  // and what lies above the band more than 100 dB down rather than folded
  // back into it.
  const std::string engine = shape_.ffmpegDefaults ? "" : ":resampler=soxr:precision=28:cutoff=0.95";
  auto resample = [&](int rate) {
    std::snprintf(step, sizeof step, "aresample=%d%s", rate, engine.c_str());
    return std::string(step);
  };
  if (shape_.normalise && shape_.level) {
    const MeasuredLevel& level = *shape_.level;
    std::snprintf(step, sizeof step, "volume=%.2fdB", level.gainDb);
    add(step);
    // The peaks that count are those of the sound as made: in its band,
    // before the limiter sees it.
    if (!shape_.ffmpegDefaults) add(resample(shape_.rate));
    // Limited at four times the rate, where the peaks between the samples
    // show, and without delaying the sound.
    add(resample(4 * shape_.rate));
    // Below the limit by what the dither may add to a peak: the true peaks
    // that count are those of the 8-bit sound.
    const double ditherPeak = shape_.ffmpegDefaults ? 0 : kDitherPeak;
    std::snprintf(step, sizeof step, "alimiter=limit=%.5f:level=false:latency=true",
                  std::pow(10.0, std::clamp(level.peakLimitDb, -12.0, 0.0) / 20) - ditherPeak);
    add(step);
  } else if (shape_.normalise && !measuring) {
    const double truePeakDb =
        shape_.ffmpegDefaults
            ? kTruePeakLimitDb
            : std::round(2000 * std::log10(std::pow(10.0, kTruePeakLimitDb / 20) - kDitherPeak)) / 100;
    std::snprintf(step, sizeof step, "loudnorm=I=%g:TP=%g:LRA=11", shape_.loudness, truePeakDb);
    add(step);
  }
  if (measuring) {
    add(resample(shape_.rate) + ",ebur128=peak=true:metadata=1");
  } else {
    add(resample(shape_.rate) + ":dither_method=triangular");
    add("aformat=sample_fmts=u8:channel_layouts=" + layoutName);
  }
  description_ = chain;

  if (Status made = makeFilterChain("abuffer", arguments, "abuffersink", chain, chain_); !made.ok()) {
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure("its sound (" + std::to_string(in.nb_channels) + " channels at " +
                           std::to_string(decoded->sample_rate) + " Hz) cannot be converted");
  }
  samplesGiven_ = 0;
  format_ = decoded->format;
  rate_ = decoded->sample_rate;
  channels_ = in.nb_channels;
  layout_ = maskOf(in);
  return Status();
}

void SoundFilter::drain(std::vector<uint8_t>& out) {
  if (!filtered_) filtered_ = av_frame_alloc();
  while (chain_.graph && av_buffersink_get_frame(chain_.sink, filtered_) >= 0) {
    if (purpose_ == Purpose::kMeasure) {
      noteLoudness(filtered_);
      av_frame_unref(filtered_);
      continue;
    }
    const size_t bytes = static_cast<size_t>(filtered_->nb_samples) * shape_.channels;
    out.insert(out.end(), filtered_->data[0], filtered_->data[0] + bytes);
    av_frame_unref(filtered_);
  }
}

void SoundFilter::noteLoudness(const AVFrame* filtered) {
  // The meter stamps its running measures on a frame every 100 ms.
  const AVDictionaryEntry* integrated = av_dict_get(filtered->metadata, "lavfi.r128.I", nullptr, 0);
  if (!integrated) return;
  const double lufs = std::strtod(integrated->value, nullptr);
  // Nothing gated in yet reads as the gate itself, -70 LUFS.
  heard_.known = std::isfinite(lufs) && lufs > -69.95;
  heard_.integrated = lufs;
  for (int channel = 0;; ++channel) {
    char key[64];
    std::snprintf(key, sizeof key, "lavfi.r128.true_peaks_ch%d", channel);
    const AVDictionaryEntry* peak = av_dict_get(filtered->metadata, key, nullptr, 0);
    if (!peak) break;
    const double amplitude = std::strtod(peak->value, nullptr);
    if (amplitude > 0) heard_.truePeakDb = std::max(heard_.truePeakDb, 20 * std::log10(amplitude));
  }
}

Status SoundFilter::push(const AVFrame* decoded, std::vector<uint8_t>& out) {
  if (chain_.graph && (decoded->format != format_ || decoded->sample_rate != rate_ ||
                       decoded->ch_layout.nb_channels != channels_ || maskOf(decoded->ch_layout) != layout_)) {
    // The sound changed its form mid-stream: what the old graph holds is
    // let out, and a new one takes the rest.
    finish(out);
  }
  if (!chain_.graph) {
    if (Status built = build(decoded); !built.ok()) return built;
  }
  // The graph only reads the sound; its references are taken, not moved.
  // The graph counts time in samples from the first: a stamp in the
  // stream's own units (milliseconds in Matroska) would read to its filters
  // as a jump, which they fill with silence. The graph reads the sound
  // through a reference of its own.
  if (!given_) given_ = av_frame_alloc();
  if (!given_ || av_frame_ref(given_, decoded) < 0) return Status::outOfMemory();
  given_->pts = samplesGiven_;
  samplesGiven_ += decoded->nb_samples;
  const int refused = av_buffersrc_add_frame_flags(chain_.source, given_, 0);
  av_frame_unref(given_);
  if (refused) {
    if (outOfMemory(refused)) return Status::outOfMemory();
    return Status::failure("its sound cannot be converted (" + description_ + ")");
  }
  drain(out);
  return Status();
}

void SoundFilter::finish(std::vector<uint8_t>& out) {
  if (!chain_.graph) return;
  // Should the end not go in, what came out so far still counts.
  const int ended = av_buffersrc_add_frame_flags(chain_.source, nullptr, 0);
  (void)ended;
  drain(out);
  freeFilterChain(chain_);
}
