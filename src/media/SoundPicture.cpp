#include "media/SoundPicture.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstdio>
#include <string>

namespace {

// The fastest sound a spectrum is drawn from, in Hz.
constexpr int kSpectrumRate = 48000;

}  // namespace

SoundPicture::~SoundPicture() {
  freeFilterChain(chain_);
  av_frame_free(&made_);
}

Status SoundPicture::build(const AVFrame* decoded) {
  AVChannelLayout layout;
  if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&layout, decoded->ch_layout.nb_channels);
  } else {
    av_channel_layout_copy(&layout, &decoded->ch_layout);
  }
  char layoutName[128] = {};
  av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
  av_channel_layout_uninit(&layout);
  const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(decoded->format));
  char arguments[256];
  std::snprintf(arguments, sizeof arguments, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                decoded->sample_rate, decoded->sample_rate, format ? format : "none", layoutName);
  char chain[256];
  // One picture a frame; the channels mixed into one trace or one spectrum.
  if (kind_ == Kind::kWaves) {
    std::snprintf(chain, sizeof chain,
                  "aformat=channel_layouts=mono,showwaves=s=320x%d:mode=cline:rate=%d:colors=white", height_, fps_);
  } else {
    // A spectrum of what people hear: sound faster than 48 kHz (up to the
    // 768 kHz some recorders write) is brought down first, or the transform
    // would run at sixteen times the work for frequencies nobody hears.
    const std::string slowedDown =
        decoded->sample_rate > kSpectrumRate ? "aresample=" + std::to_string(kSpectrumRate) + "," : "";
    std::snprintf(chain, sizeof chain,
                  "%saformat=channel_layouts=mono,showspectrum=s=320x%d:slide=scroll:fps=%d:color=intensity:scale=log",
                  slowedDown.c_str(), height_, fps_);
  }
  description_ = std::string(chain) + ",format=rgb24";
  if (Status made = makeFilterChain("abuffer", arguments, "buffersink", description_, chain_); !made.ok()) {
    return made.isOutOfMemory() ? Status::outOfMemory() : Status::failure("its sound cannot be shown (" + description_ + ")");
  }
  return Status();
}

void SoundPicture::drain() {
  if (!made_) made_ = av_frame_alloc();
  while (chain_.graph && av_buffersink_get_frame(chain_.sink, made_) >= 0) {
    // Counted, not read from the stamps: picture n shows the sound from n
    // frames after the first sound taken.
    const int64_t n = pictures_++;
    onPicture_(made_, n * 1000000000 / fps_);
    av_frame_unref(made_);
  }
}

Status SoundPicture::push(const AVFrame* decoded) {
  if (!chain_.graph) {
    if (Status built = build(decoded); !built.ok()) return built;
  }
  // A reference of its own (the sound filter takes the same frame), stamped
  // in samples from the first: the graph's pictures follow the sound's
  // length, whatever stamps the container gave it.
  AVFrame* stamped = av_frame_clone(decoded);
  if (!stamped) return Status::outOfMemory();
  stamped->pts = samples_;
  samples_ += decoded->nb_samples;
  const int refused = av_buffersrc_add_frame_flags(chain_.source, stamped, 0);
  av_frame_free(&stamped);
  if (refused < 0) {
    return outOfMemory(refused) ? Status::outOfMemory() : Status::failure("its sound cannot be shown (" + description_ + ")");
  }
  drain();
  return Status();
}

void SoundPicture::finish() {
  if (!chain_.graph) return;
  const int ended = av_buffersrc_add_frame_flags(chain_.source, nullptr, 0);
  (void)ended;
  drain();
  freeFilterChain(chain_);
}
