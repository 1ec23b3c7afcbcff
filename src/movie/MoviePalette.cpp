/*
 * Runs frames through a palettegen filter chain and keeps the one picture it yields. The order is
 * start(), add() per frame, then finish(), which frees the chain, so no frame can follow.
 */
#include "movie/MoviePalette.h"

#include "core/Records.h"
#include "media/MediaFile.h"
#include "movie/RgbFrame.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

MoviePalette::~MoviePalette() {
  freeFilterChain(chain_);
  av_frame_free(&palette_);
}

Status MoviePalette::start(int height) {
  height_ = height;
  silenceFfmpegLog();
  // The buffer source demands a time base, but the colour counts don't depend on it.
  const std::string source =
      "video_size=" + std::to_string(kRowPixels) + "x" + std::to_string(height) + ":pix_fmt=rgb24:time_base=1/25";
  return makeFilterChain("buffer", source, "buffersink", "palettegen=stats_mode=full", chain_).prefixed("palettegen");
}

Status MoviePalette::add(const uint8_t* rgb) {
  AVFrame* frame = rgbFrame(rgb, height_);
  // Pushed through palettegen at once: a frame merely queued would wait at
  // its door until the end, and every frame of the file with it.
  const int result =
      frame ? av_buffersrc_add_frame_flags(chain_.source, frame, AV_BUFFERSRC_FLAG_PUSH) : AVERROR(ENOMEM);
  // A successful push has moved the picture out, leaving an empty shell; after a failure this
  // frees the picture too.
  av_frame_free(&frame);
  return ffmpegStatus(result).prefixed("palettegen");
}

Status MoviePalette::finish() {
  // A null frame marks the end, and only then does palettegen give its palette.
  int result = av_buffersrc_add_frame(chain_.source, nullptr);
  if (result >= 0) {
    palette_ = av_frame_alloc();
    result = palette_ ? av_buffersink_get_frame(chain_.sink, palette_) : AVERROR(ENOMEM);
  }
  freeFilterChain(chain_);
  return result < 0 ? Status::failure("palettegen: " + inWords(result)) : Status();
}
