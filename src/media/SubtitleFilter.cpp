/*
 * Draws the subtitles due at a given time onto one picture after another, by way of libavfilter
 * graphs that are built when first needed and then kept. A text track has one graph with one
 * input; a track of pictures has an overlay graph with a second input for the canvas that
 * SubtitlePictures decodes. burn() chooses the graph and rebuilds it when the colour depth or the
 * canvas size no longer fits, and run() then passes exactly one picture through it and copies the
 * result out. The two frames in run() are reused from call to call, so each path out of it must
 * leave them empty.
 */
#include "media/SubtitleFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

#include "media/MediaFile.h"

SubtitleFilter::SubtitleFilter(SubtitleTrack track, int height, ScaledSize placed)
    : track_(std::move(track)), height_(height), placed_(placed) {}

// canvasSource_ is not freed by itself: it belongs to the graph in chain_.
SubtitleFilter::~SubtitleFilter() {
  freeFilterChain(chain_);
  freeFilterChain(toRows_);
  av_frame_free(&input_);
  av_frame_free(&output_);
}

namespace {

// The source of 8-bit pictures of 320 by `height`, stamped in milliseconds.
std::string pictureSource(int height) {
  // With a time base of 1/1000, a time in milliseconds serves as the frame's stamp unchanged.
  return "video_size=" + std::to_string(kRowPixels) + "x" + std::to_string(height) +
         ":pix_fmt=rgb24:time_base=1/1000:pixel_aspect=1/1";
}

}  // namespace

// The colour depth is fixed in the description, so burn() calls this again when the other depth is
// asked for.
Status SubtitleFilter::buildText(bool fullColour) {
  // The file is named to the filter through the file protocol, so that no
  // name is taken for another protocol ("concat:", "http:").
  description_ = "subtitles=filename=" + filterOptionValue("file:" + track_.path) +
                 ":si=" + std::to_string(track_.stream) +
                 ":force_style=" + filterOptionValue(subtitleStyle(track_, height_));
  if (!track_.charset.empty()) description_ += ":charenc=" + filterOptionValue(track_.charset);
  if (!fullColour) description_ += ",format=rgb555le";
  if (Status made = makeFilterChain("buffer", pictureSource(height_), "buffersink", description_, chain_); !made.ok()) {
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + made.words());
  }
  fullColour_ = fullColour;
  return Status();
}

// This graph has two inputs, so it is put together by hand; the names given to the filters below
// are the labels [in], [canvas] and [out] of the description. The offsets centre the scaled canvas
// and may be negative: 426 by 240 on a picture of 240 rows gives x = (320 - 426) / 2 = -53,
// cropping both sides, while 320 by 180 gives y = (240 - 180) / 2 = 30, below the upper bar.
Status SubtitleFilter::buildOverlay(int width, int height, bool fullColour) {
  freeFilterChain(chain_);
  // It pointed into the graph just freed.
  canvasSource_ = nullptr;
  // The canvas is scaled as the video was and laid over it where the video
  // went: centred, cropped or padded alike.
  description_ = "[canvas]scale=" + std::to_string(placed_.width) + ":" + std::to_string(placed_.height) +
                 ":flags=bicubic,format=rgba[placed];[in]format=rgba[picture];[picture][placed]overlay=x=" +
                 std::to_string((kRowPixels - placed_.width) / 2) +
                 ":y=" + std::to_string((height_ - placed_.height) / 2) +
                 ":format=rgb,format=" + (fullColour ? "rgb24" : "rgb555le") + "[out]";
  const std::string canvas = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=rgba:time_base=1/1000:pixel_aspect=1/1";
  chain_.graph = avfilter_graph_alloc();
  if (!chain_.graph) return Status::outOfMemory();
  chain_.graph->nb_threads = 1;
  int result = avfilter_graph_create_filter(&chain_.source, avfilter_get_by_name("buffer"), "in",
                                            pictureSource(height_).c_str(), nullptr, chain_.graph);
  if (result >= 0) {
    result = avfilter_graph_create_filter(&canvasSource_, avfilter_get_by_name("buffer"), "canvas", canvas.c_str(),
                                          nullptr, chain_.graph);
  }
  if (result >= 0) {
    result = avfilter_graph_create_filter(&chain_.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                          chain_.graph);
  }
  Status made = result < 0 ? ffmpegStatus(result)
                           : linkFilterGraph(chain_.graph, description_,
                                             {{"in", chain_.source}, {"canvas", canvasSource_}}, chain_.sink);
  if (!made.ok()) {
    freeFilterChain(chain_);
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + made.words());
  }
  // Kept for burn() to compare with the next canvas.
  canvasWidth_ = width;
  canvasHeight_ = height;
  fullColour_ = fullColour;
  return Status();
}

Status SubtitleFilter::burn(const SourceFrame& picture, int64_t timeMs, bool fullColour, SourceFrame& burnt) {
  if (!track_.pictures) {
    if (!chain_.graph || fullColour != fullColour_) {
      if (Status built = buildText(fullColour); !built.ok()) return built;
    }
    return run(chain_, picture, timeMs, nullptr, burnt);
  }
  constexpr int64_t kNsPerMs = 1000000;
  if (!pictures_) {
    pictures_ = std::make_unique<SubtitlePictures>();
    const Status opened =
        pictures_->open(track_.path, track_.stream, timeMs * kNsPerMs, track_.videoWidth, track_.videoHeight);
    if (!opened.ok()) return opened.prefixed(track_.path);
  }
  const AVFrame* canvas = nullptr;
  if (Status read = pictures_->at(timeMs * kNsPerMs, canvas); !read.ok()) return read.prefixed(track_.path);
  if (canvas) {
    // The canvas may change size within a stream, and the buffer source was set up for one size.
    if (!chain_.graph || canvas->width != canvasWidth_ || canvas->height != canvasHeight_ ||
        fullColour != fullColour_) {
      if (Status built = buildOverlay(canvas->width, canvas->height, fullColour); !built.ok()) return built;
    }
    return run(chain_, picture, timeMs, canvas, burnt);
  }
  // Nothing shown: the picture as it is.
  if (fullColour) {
    burnt.fullColour.assign(picture.fullColour.begin(), picture.fullColour.begin() + height_);
    return Status();
  }
  // Even with nothing to lay over, 5:5:5 rows need a conversion. This graph depends only on the
  // height, so it is made once.
  if (!toRows_.graph) {
    if (Status made = makeFilterChain("buffer", pictureSource(height_), "buffersink", "format=rgb555le", toRows_);
        !made.ok()) {
      return made.isOutOfMemory() ? Status::outOfMemory() : made.prefixed(track_.path);
    }
  }
  return run(toRows_, picture, timeMs, nullptr, burnt);
}

// One picture in, one out: a graph that has no output ready straight after its input counts as
// failed.
Status SubtitleFilter::run(FilterChain& chain, const SourceFrame& picture, int64_t timeMs, const AVFrame* canvas,
                           SourceFrame& burnt) {
  if (!input_) input_ = av_frame_alloc();
  if (!output_) output_ = av_frame_alloc();
  if (!input_ || !output_) return Status::outOfMemory();
  input_->format = AV_PIX_FMT_RGB24;
  input_->width = kRowPixels;
  input_->height = height_;
  // A new buffer each time, since the graph takes over the last one and leaves input_ blank; that
  // is also why format and size are set again above.
  if (av_frame_get_buffer(input_, 0) < 0) return Status::outOfMemory();
  // Copied row by row, as FFmpeg may pad a line beyond the 960 bytes of 320 RGB pixels.
  for (int y = 0; y < height_; ++y) {
    std::memcpy(input_->data[0] + static_cast<ptrdiff_t>(y) * input_->linesize[0],
                picture.fullColour[static_cast<size_t>(y)].data(), sizeof(RgbRow));
  }
  input_->pts = timeMs;
  int refused = 0;
  if (canvas) {
    // The overlay takes the canvas of the same time; it only reads it.
    AVFrame* laid = av_frame_clone(canvas);
    if (!laid) {
      av_frame_unref(input_);
      return Status::outOfMemory();
    }
    laid->pts = timeMs;
    refused = av_buffersrc_add_frame(canvasSource_, laid);
    av_frame_free(&laid);
  }
  // The first error is kept and the steps after it are skipped.
  if (refused >= 0) refused = av_buffersrc_add_frame(chain.source, input_);
  if (refused >= 0) refused = av_buffersink_get_frame(chain.sink, output_);
  if (refused < 0) {
    // When the canvas was refused, input_ still holds its buffer, which must go before the next
    // call allocates another.
    av_frame_unref(input_);
    if (outOfMemory(refused)) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + inWords(refused));
  }
  // The graph makes 320 by the height: anything else is no picture.
  if (!output_->data[0] || output_->width != kRowPixels || output_->height < height_) {
    av_frame_unref(output_);
    return Status::failure(track_.path + ": its subtitles cannot be burnt in (" + description_ + ")");
  }
  // The format that came out decides which rows of `burnt` are filled; the other kind is left as
  // it was.
  const bool fullColour = output_->format == AV_PIX_FMT_RGB24;
  if (fullColour) {
    burnt.fullColour.resize(static_cast<size_t>(height_));
  } else {
    burnt.rows.resize(static_cast<size_t>(height_));
  }
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = output_->data[0] + static_cast<ptrdiff_t>(y) * output_->linesize[0];
    if (fullColour) {
      std::memcpy(burnt.fullColour[static_cast<size_t>(y)].data(), row, sizeof(RgbRow));
    } else {
      std::memcpy(burnt.rows[static_cast<size_t>(y)].data(), row, kSourceRowBytes);
    }
  }
  av_frame_unref(output_);
  return Status();
}
