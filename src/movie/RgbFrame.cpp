/*
 * Copies packed RGB rows into a newly allocated FFmpeg frame.
 */
#include "movie/RgbFrame.h"

#include <cstring>

#include "core/Records.h"

extern "C" {
#include <libavutil/frame.h>
}

AVFrame* rgbFrame(const uint8_t* rgb, int height) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = kRowPixels;
  frame->height = height;
  frame->sample_aspect_ratio = AVRational{1, 1};
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    // FFmpeg may pad its rows for alignment, so each is copied to its own linesize offset; one
    // copy of the whole picture would slant it.
    std::memcpy(frame->data[0] + y * frame->linesize[0], rgb + y * kRowPixels * 3, kRowPixels * 3);
  }
  return frame;
}
