#ifndef AVI2TESSRA_MEDIA_SUBTITLEPICTURES_H_
#define AVI2TESSRA_MEDIA_SUBTITLEPICTURES_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/Status.h"

struct AVCodecContext;
struct AVFrame;
struct MediaFile;

// The pictures of a subtitle stream made of them (DVD, Blu-ray, DVB), read
// from its file through a reader of their own and decoded as they come due,
// each drawn on a canvas the size of the video they were made for: RGBA,
// transparent where nothing is shown. Only the next one is read ahead.
class SubtitlePictures {
 public:
  SubtitlePictures();
  ~SubtitlePictures();
  SubtitlePictures(const SubtitlePictures&) = delete;
  SubtitlePictures& operator=(const SubtitlePictures&) = delete;

  // Opens subtitle stream `n` (of the subtitle streams) of `path` and reads
  // from some seconds before `fromNs` on (the file's clock), so that what is
  // shown at that time is found. `videoWidth` by `videoHeight` is the canvas
  // when the stream does not say its own. A failure says what is wrong in
  // words that follow the file's name.
  Status open(const std::string& path, int n, int64_t fromNs, int videoWidth, int videoHeight);

  // Into `canvas`, what is shown at `timeNs` in the file's clock, or null
  // when nothing is; it stays valid until the next call. A failure when the
  // stream could not be read (a damaged packet is passed over).
  // REQUIRES: open() has succeeded; the times asked for only grow.
  Status at(int64_t timeNs, const AVFrame*& canvas);

 private:
  // Reads until one more subtitle is decoded, or to the end (ended_).
  Status readOne();

  std::unique_ptr<MediaFile> file_;
  AVCodecContext* decoder_ = nullptr;
  int stream_ = -1;
  int videoWidth_ = 0, videoHeight_ = 0;
  struct Shown {
    int64_t fromNs = 0;
    int64_t toNs = 0;           // INT64_MAX: until the next one
    AVFrame* canvas = nullptr;  // null for one that clears the screen
  };
  std::deque<Shown> shown_;  // in time order; the front one is the one shown last
  bool ended_ = false;
};

#endif  // AVI2TESSRA_MEDIA_SUBTITLEPICTURES_H_
