#ifndef AVI2TESSRA_MOVIE_RGBFRAME_H_
#define AVI2TESSRA_MOVIE_RGBFRAME_H_

#include <cstdint>

struct AVFrame;

// A new FFmpeg frame holding `height` rows of 320 square 8-bit RGB pixels
// copied from `rgb` (row after row, no gaps), for a filter graph's source;
// nullptr when memory ran out. The caller frees it (av_frame_free).
AVFrame* rgbFrame(const uint8_t* rgb, int height);

#endif  // AVI2TESSRA_MOVIE_RGBFRAME_H_
