#ifndef AVI2TESSRA_TESTS_SUPPORT_BITMAPSUBTITLES_H_
#define AVI2TESSRA_TESTS_SUPPORT_BITMAPSUBTITLES_H_

#include <string>
#include <vector>

// A subtitle made of a picture: a white rectangle at x, y of w by h pixels
// (of the video it is made for), shown from `fromMs` to `toMs`.
struct BitmapCue {
  int fromMs, toMs;
  int x, y, w, h;
};

// Writes `path`, a Matroska file of one subtitle stream made of pictures,
// by FFmpeg's encoder `encoder` ("dvdsub", "dvbsub"), for a video of
// `width` by `height`, holding `cues` (ffmpeg's command line can make such
// subtitles only from others of pictures). True when written.
bool writeBitmapSubtitles(const std::string& path, const char* encoder, int width, int height,
                          const std::vector<BitmapCue>& cues);

#endif  // AVI2TESSRA_TESTS_SUPPORT_BITMAPSUBTITLES_H_
