#ifndef AVI2TESSRA_MOVIE_MOVIEKIND_H_
#define AVI2TESSRA_MOVIE_MOVIEKIND_H_

#include <string>

#include "core/Status.h"

// What an export to a movie makes: a container and the encoders that go in
// it, chosen from the output's name as ffmpeg chooses (its extension), or
// from a container named outright.
struct MovieKind {
  std::string muxer;         // FFmpeg's name: "mp4", "matroska", "gif"...
  std::string videoEncoder;  // "libx264", "ffv1", "gif"...
  std::string videoOptions;  // the encoder's options, "key=value:key=value"
  std::string pixelFormat;   // what the encoder is given: "yuv420p", "bgr0"...
  std::string soundEncoder;  // "aac", "libopus", "flac"; empty: no sound
  int soundRate = 0;         // Hz; 0 for the file's own rate, rounded
  std::string soundFormat;   // the encoder's sample format: "fltp", "s16"
  bool palette = false;      // one palette of 256 colours for the whole file
  int tickRate = 0;          // ticks a second the container times frames in; 0 for any
  bool exact = false;        // decodes back to exactly the pixels given
  std::string words;         // what it is, for people: "H.264 and AAC in MP4"
  bool animation = false;    // an animation to share (GIF, WebP, APNG), which loops
  int plays = 0;             // of an animation: times it plays, 0 for ever
};

// The most times an animation can be asked to play: what its container stores.
constexpr int kMostPlays = 65535;

// Whether the kind can be written front to back into a FIFO or a device,
// never going back: Matroska, WebM and GIF can; an MP4 or QuickTime movie
// moves its index to the front at the end, a WebP or APNG writes its frame
// count into its start.
bool movieStreams(const MovieKind& kind);

// The kinds movieStreams() takes, for people: "mkv, webm and gif".
extern const char kStreamingMovies[];

// The kinds an export makes, for people: "mp4, mkv, webm, mov, gif, webp or
// apng".
extern const char kMovieKinds[];

// Whether `path` ends in the extension of a movie an export can make.
bool namesMovie(const std::string& path);

// The kind of movie for `path`, or for the container `format` (FFmpeg's
// name or an extension) when that is not empty; `lossless` for a picture
// that decodes back to exactly the pixels given. A failure says why there
// is none.
Status movieKindFor(const std::string& path, const std::string& format, bool lossless, MovieKind& kind);

#endif  // AVI2TESSRA_MOVIE_MOVIEKIND_H_
