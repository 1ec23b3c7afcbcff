#ifndef AVI2TESSRA_MOVIE_MOVIEWRITER_H_
#define AVI2TESSRA_MOVIE_MOVIEWRITER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Status.h"
#include "core/WholeOutput.h"
#include "media/FilterChain.h"
#include "movie/MovieKind.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
class MoviePalette;

// What a movie is made of: frames of `height` rows of 320 pixels (8-bit
// RGB, as a display shows them), each lasting frameTicks / ticksPerSecond
// seconds, with `channels` of sound (0 for none) at `sampleRate` Hz.
struct MovieSource {
  int height = 0;
  int64_t frameTicks = 1, ticksPerSecond = 25;
  double sampleRate = 0;
  int channels = 0;
};

// Writes a movie through FFmpeg's encoders and muxers: each frame scaled up
// `scale` times by repeating its pixels (libavfilter's nearest-neighbour
// scale), timed exactly by the frame's length, with its sound resampled for
// the sound encoder. The movie is written as a WholeOutput: beside `path`
// under a name of its own, taking the name only when finish() succeeds, so
// that a failed or abandoned export leaves whatever was there before; or,
// for a FIFO or device and a kind that streams, into it as it stands.
class MovieWriter {
 public:
  MovieWriter();
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // Starts the movie; a FIFO or device at `path` is refused unless the kind
  // streams (movieStreams()). `palette` (made from every frame) is needed when the
  // kind has one palette for the whole file. A failure says why not.
  Status open(const std::string& path, const MovieKind& kind, const MovieSource& source, int scale,
              const MoviePalette* palette);
  // Adds a frame, `rgb` 320 by height pixels, and its sound: `samples`
  // signed 8-bit samples a channel (`right` only for two). A failure says
  // what failed.
  Status add(const uint8_t* rgb, const int8_t* left, const int8_t* right, int samples);
  // Writes what the encoders still hold and the container's end, and puts
  // the movie in place. A failure says what failed.
  Status finish();

  // The movie's size in bytes, once finished.
  uint64_t bytes() const { return bytes_; }

 private:
  struct Graph;
  // The pictures' encoder and stream, then their filters.
  Status openVideo(const MoviePalette* palette);
  // The filters that scale the pictures to the encoder's size and pixels
  // (through `palette`, for a kind that has one). REQUIRES: openVideo() has
  // set the encoder up.
  Status openPictureFilters(const MoviePalette* palette);
  Status openSound();
  // Sends `frame` (null: the end) to `encoder` and writes every packet it
  // gives back.
  Status encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame);
  // Takes every frame out of a graph's sink and encodes it.
  Status drainPictures();
  Status drainSound();
  // Gives up the movie and says what failed: `what`, then FFmpeg's `code`
  // or `failure`; out of memory where an allocation failed since open() or
  // memory for the pictures ran short, whatever the library said.
  Status failed(const std::string& what, int code);
  Status failed(const std::string& what, const Status& failure);
  bool memoryRanOut() const;
  void discard();

  MovieKind kind_;
  MovieSource source_;
  int scale_ = 1;
  std::string path_;
  WholeOutput output_;
  AVFormatContext* muxer_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* sound_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* soundStream_ = nullptr;
  std::unique_ptr<Graph> pictures_;
  FilterChain sounds_;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t framesIn_ = 0, framesOut_ = 0, samplesIn_ = 0;
  int64_t lastPts_ = -1;
  // The length of each frame sent, by its stamp, for the packet made of it.
  std::map<int64_t, int64_t> durations_;
  uint64_t bytes_ = 0;
  uint64_t failedAllocationsAtOpen_ = 0;  // failedAllocations() then
};

#endif  // AVI2TESSRA_MOVIE_MOVIEWRITER_H_
