#ifndef AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_
#define AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/Records.h"
#include "core/Status.h"
#include "media/FilterChain.h"
#include "media/PictureGeometry.h"
#include "media/SubtitlePictures.h"

struct AVFilterContext;
struct AVFormatContext;
struct AVFrame;

// Which subtitles to burn into the picture.
struct SubtitleChoice {
  bool wanted = false;
  int stream = 0;    // of the input's subtitle streams, from 0 as ffprobe lists them
  std::string file;  // a file of subtitles (its first stream) instead; empty: the input's own
};

// Subtitles found to burn in: from a file of their own, or the input's.
struct SubtitleTrack {
  std::string path;        // the file, as named to the program
  int stream = 0;          // of its subtitle streams
  std::string kind;        // the codec's name ("subrip", "ass"), for what is said
  bool pictures = false;   // made of pictures (DVD, Blu-ray, DVB), not text
  bool styled = false;     // ASS or SSA: its own fonts, colours and places are kept
  int scriptHeight = 288;  // the rows a styled script gives its sizes in (its PlayResY)
  std::string charset;     // what a text file is written in, when not UTF-8 ("CP1252")
  // The video's size, the canvas of pictures that do not say their own.
  int videoWidth = 720, videoHeight = 576;
};

// Finds subtitle stream `n` of the opened `format` into `track`. A failure
// says what is wrong in words that follow the file's name: no subtitles, no
// such stream (with those there are), no decoder.
Status findSubtitleTrack(const AVFormatContext* format, int n, SubtitleTrack& track);

// What the text subtitle file at `path`, read by FFmpeg's demuxer
// `demuxer` ("srt"), is written in where that is not UTF-8: "CP1252"
// (Windows' Western European, which old SubRip files mostly are; FFmpeg's
// decoders take UTF-8 alone), else empty (UTF-8, UTF-16 with its byte
// order mark, which the demuxers turn into UTF-8 themselves, a container
// of subtitles, or a file too large for a file of text).
std::string legacyCharsetOf(const std::string& path, const char* demuxer);

// Whether `bytes` are UTF-8: no byte out of place, nothing cut short, no
// sequence longer than its character needs, no surrogate, nothing past
// U+10FFFF.
bool isUtf8(const std::string& bytes);

// The rows an ASS or SSA script's sizes are given in, from its header (the
// [Script Info] lines): PlayResY, or what libass derives from PlayResX when
// only that is given, or 288 when neither is.
int scriptHeightOf(const std::string& header);

// The style the subtitles are drawn in on a picture 320 pixels wide and
// `height` rows, as the subtitles filter's force_style takes it: DejaVu Sans
// of 15 pixels, so that a line of 40 characters fits the width, white with
// a black outline of 1.5 pixels and no shadow (on HAM6 an outline makes the
// colours either side of each stroke black, which the display reaches in
// one pixel from anything, where a soft shadow smears), near the bottom. A
// styled script keeps its own fonts, colours and places; its size and
// outline become these, in its own units.
std::string subtitleStyle(const SubtitleTrack& track, int height);

// Burns the subtitles of a track into pictures of 320 by `height` 8-bit
// rows: what a player shows at each time, drawn over the picture as it will
// be encoded. Text goes through libavfilter's subtitles filter (libass);
// pictures are decoded here and laid over the picture with libavfilter's
// overlay filter, scaled and placed as the video was (`placed`: the size
// the video was scaled to before it was cropped or padded into 320 by the
// height, both centred).
class SubtitleFilter {
 public:
  SubtitleFilter(SubtitleTrack track, int height, ScaledSize placed);
  ~SubtitleFilter();
  SubtitleFilter(const SubtitleFilter&) = delete;
  SubtitleFilter& operator=(const SubtitleFilter&) = delete;

  // Into `burnt`, rows 0 to height - 1 of `picture` with the subtitles
  // shown at `timeMs` in the track's clock drawn on them: 8-bit rows when
  // `fullColour`, else 5:5:5 ones (the low bits dropped). Text is read from
  // the track's file when first called (all of it: the subtitles of a film
  // are spread through it), pictures as they come due. A failure when the
  // subtitles could not be read or drawn.
  // REQUIRES: `picture` holds at least `height` 8-bit rows (fullColour);
  // the times only grow.
  Status burn(const SourceFrame& picture, int64_t timeMs, bool fullColour, SourceFrame& burnt);
  // The filters, as FFmpeg's filter description; empty before the first
  // picture.
  const std::string& description() const { return description_; }

 private:
  Status buildText(bool fullColour);
  // The graph that lays a canvas of `width` by `height` over the picture.
  Status buildOverlay(int width, int height, bool fullColour);
  // `picture` (and `canvas`, unless null) through `chain` into `burnt`.
  Status run(FilterChain& chain, const SourceFrame& picture, int64_t timeMs, const AVFrame* canvas, SourceFrame& burnt);

  SubtitleTrack track_;
  int height_;
  ScaledSize placed_;
  bool fullColour_ = false;
  FilterChain chain_;                           // the subtitles filter, or the overlay
  AVFilterContext* canvasSource_ = nullptr;     // the overlay's
  int canvasWidth_ = 0, canvasHeight_ = 0;      // what the overlay was made for
  FilterChain toRows_;                          // 8-bit rows to 5:5:5 where no picture is laid over
  std::unique_ptr<SubtitlePictures> pictures_;  // opened at the first time asked for
  AVFrame* input_ = nullptr;
  AVFrame* output_ = nullptr;
  std::string description_;
};

#endif  // AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_
