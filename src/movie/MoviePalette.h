#ifndef AVI2TESSRA_MOVIE_MOVIEPALETTE_H_
#define AVI2TESSRA_MOVIE_MOVIEPALETTE_H_

#include <cstdint>
#include <string>

#include "core/Status.h"
#include "media/FilterChain.h"

struct AVFrame;

// One palette of 256 colours for a whole movie, made from the colours of
// every frame (libavfilter's palettegen, counting every pixel of every
// frame): what a GIF shows all its frames with.
class MoviePalette {
 public:
  MoviePalette() = default;
  ~MoviePalette();
  MoviePalette(const MoviePalette&) = delete;
  MoviePalette& operator=(const MoviePalette&) = delete;

  // Starts counting frames of `height` rows of 320 pixels; a failure says
  // why not.
  Status start(int height);
  // Counts the colours of one frame, 8-bit RGB.
  Status add(const uint8_t* rgb);
  // Makes the palette from the colours counted.
  Status finish();

  // The palette, 16 by 16 pixels of FFmpeg's RGB32, once finished.
  const AVFrame* frame() const { return palette_; }

 private:
  int height_ = 0;
  FilterChain chain_;
  AVFrame* palette_ = nullptr;
};

#endif  // AVI2TESSRA_MOVIE_MOVIEPALETTE_H_
