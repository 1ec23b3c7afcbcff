#ifndef AVI2TESSRA_TESSRA_MEDIAINPUT_H_
#define AVI2TESSRA_TESSRA_MEDIAINPUT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"

struct AVFrame;
struct AVStream;
struct SwrContext;

// How the picture is fitted into 320 pixels across.
enum class Fit {
  kAspect,  // the whole picture, its height from its aspect ratio (or given)
  kCrop,    // cropped to fill 320 by the height
  kPad,     // letterboxed into 320 by the height, black around
};

struct PictureOptions {
  Fit fit = Fit::kAspect;
  int height = 0;  // 0: from the aspect ratio (kAspect), 216 otherwise
};

struct SoundOptions {
  bool none = false;  // silence, whatever the input holds
  int rate = 11025;   // samples per second and channel
  int channels = 1;   // 1 or 2
  int skipBytes = 0;  // of the 8-bit sound, dropped at its start
};

// A video read with FFmpeg's libraries, in anything they read, handed out as
// frames at constant times: 320-pixel RGB 5:5:5 rows and 8-bit unsigned
// sound. Only files and pipes are opened, never a network address, however
// the input (a playlist, say) asks for one.
class MediaInput {
 public:
  MediaInput();
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // Opens `name` ("-" for standard input) and its video stream, and the
  // sound from `soundName` when it is not empty, else the input's first sound
  // stream. Returns an empty text, or what went wrong.
  std::string open(const std::string& name, const std::string& soundName);

  // The video stream's frame rate, 0 when unknown.
  double frameRate() const;
  // The input's duration in seconds, 0 when unknown.
  double duration() const;
  // The height a frame gets with `options`: even, 2 to 216.
  int pictureHeight(const PictureOptions& options) const;

  // Gets ready to hand out frames `fps` a second from `startSeconds` on.
  // Returns an empty text, or what went wrong.
  std::string start(const PictureOptions& options, const SoundOptions& sound, int fps, double startSeconds);

  // The picture of the next frame time into rows 0 to height - 1 of `frame`,
  // and `samples` samples per channel of its sound (interleaved, unsigned;
  // silence where the sound has ended) into `sound`. False once the video has
  // no frame for that time. `error()` tells a failure apart from the end.
  bool nextFrame(SourceFrame& frame, int samples, std::vector<uint8_t>& sound);
  const std::string& error() const { return error_; }

 private:
  struct Media;  // a demuxed file and its decoders
  struct Scaler;

  // Reads on in the input that holds the video (or the sound); false once
  // it has ended.
  bool pump(Media& media);
  void takePicture(AVStream* stream, AVFrame* decoded);
  void takeSound(AVStream* stream, AVFrame* decoded);

  std::unique_ptr<Media> video_;
  std::unique_ptr<Media> separateSound_;
  Media* sound_ = nullptr;
  std::unique_ptr<Scaler> scaler_;
  PictureOptions picture_;
  SoundOptions soundOptions_;
  int height_ = 0;
  double fps_ = 25;
  double start_ = 0;
  int64_t frameNumber_ = 0;
  // Decoded pictures waiting, with their times in seconds; the one shown
  // last stays at the front.
  // Decoded pictures are scaled only when a frame time takes them: at a
  // lower frame rate many are never shown.
  struct Picture {
    double time = 0;
    double aspect = 1;           // width over height as shown
    AVFrame* decoded = nullptr;  // a reference, until scaled
    std::unique_ptr<SourceFrame> rows;
  };
  std::deque<Picture> pictures_;
  void dropFrontPicture();
  double lastPictureEnd_ = 0;
  // Interleaved unsigned samples not yet handed out, from `soundRead_` on.
  std::vector<uint8_t> soundQueue_;
  size_t soundRead_ = 0;
  // Bytes of sound still to drop at its start.
  int64_t soundSkipLeft_ = 0;
  bool soundAligned_ = false;
  SwrContext* resampler_ = nullptr;
  std::vector<uint8_t> resampled_;
  std::string error_;
};

#endif  // AVI2TESSRA_TESSRA_MEDIAINPUT_H_
