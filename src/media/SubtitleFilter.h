#ifndef AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_
#define AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_

#include <cstdint>
#include <string>

#include "core/Records.h"
#include "core/Status.h"
#include "media/FilterChain.h"

struct AVFormatContext;
struct AVFrame;

// Which subtitles to burn into the picture.
struct SubtitleChoice {
  bool wanted = false;
  int stream = 0;    // of the input's subtitle streams, from 0 as ffprobe lists them
  std::string file;  // a file of subtitles (its first stream) instead; empty: the input's own
};

// Subtitles found to burn in, as libavfilter's subtitles filter (libass)
// reads them: from a file of their own, or the input's.
struct SubtitleTrack {
  std::string path;        // the file, as named to the program
  int stream = 0;          // of its subtitle streams
  std::string kind;        // the codec's name ("subrip", "ass"), for what is said
  bool styled = false;     // ASS or SSA: its own fonts, colours and places are kept
  int scriptHeight = 288;  // the rows a styled script gives its sizes in (its PlayResY)
};

// Finds subtitle stream `n` of the opened `format` (`name` as the user knows
// it) into `track`. A failure says what is wrong in words that follow the
// name: no such stream (with those there are), or subtitles made of pictures
// (DVD, Blu-ray, DVB), which the subtitles filter cannot draw.
Status findSubtitleTrack(const AVFormatContext* format, int n, SubtitleTrack& track);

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
// rows, with libavfilter's subtitles filter: what a player shows at each
// time, drawn over the picture as it will be encoded.
class SubtitleFilter {
 public:
  SubtitleFilter(SubtitleTrack track, int height);
  ~SubtitleFilter();
  SubtitleFilter(const SubtitleFilter&) = delete;
  SubtitleFilter& operator=(const SubtitleFilter&) = delete;

  // Into `burnt`, rows 0 to height - 1 of `picture` with the subtitles
  // shown at `timeMs` in the track's clock drawn on them: 8-bit rows when
  // `fullColour`, else 5:5:5 ones (the low bits dropped). The filter reads
  // the track's file when first called (all of it: the subtitles of a film
  // are spread through it). A failure when the filter could not be made or
  // run.
  // REQUIRES: `picture` holds at least `height` 8-bit rows (fullColour).
  Status burn(const SourceFrame& picture, int64_t timeMs, bool fullColour, SourceFrame& burnt);
  // The filters, as FFmpeg's filter description; empty before the first
  // picture.
  const std::string& description() const { return description_; }

 private:
  Status build(bool fullColour);

  SubtitleTrack track_;
  int height_;
  bool fullColour_ = false;
  FilterChain chain_;
  AVFrame* input_ = nullptr;
  AVFrame* output_ = nullptr;
  std::string description_;
};

#endif  // AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_
