#ifndef AVI2TESSRA_MEDIA_SUBTITLETRACK_H_
#define AVI2TESSRA_MEDIA_SUBTITLETRACK_H_

#include <string>

#include "core/Status.h"

struct AVFormatContext;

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

#endif  // AVI2TESSRA_MEDIA_SUBTITLETRACK_H_
