#ifndef AVI2TESSRA_MEDIA_MEDIAFILE_H_
#define AVI2TESSRA_MEDIA_MEDIAFILE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/Status.h"
#include "core/StopRequest.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// How far before a time a seek for sound goes, so that the decoder has
// settled by then: an mp3 frame needs the bit reservoir of those before it,
// Opus asks for 80 ms of decoding to converge, AAC and Vorbis overlap each
// frame with the one before. What comes before the time is let go.
constexpr int64_t kSoundSeekLeadNs = 250'000'000;

// One file FFmpeg's libraries demux, read through the stop request's wait
// (so that a stalled pipe can be given up), and the decoders of the streams
// taken from it. Only the file itself is read: no format that would open
// other files (playlists, lists of files or pictures, subtitle indexes,
// session descriptions) is taken, and no network address is opened.
struct MediaFile {
  MediaFile();
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  // Opens `name` ("-" for standard input) and finds its streams. A failure
  // says what is wrong in words that follow the file's name.
  Status open(const std::string& name);
  // Reads only `stream`'s packets.
  void readOnly(int stream);
  // Opens the decoder of `stream` of `format` into `context`. A failure says
  // what is wrong in words that follow the file's name.
  static Status openDecoder(AVFormatContext* format, int stream, AVCodecContext*& context);

  using OnFrame = std::function<void(AVStream*, AVFrame*)>;
  // Reads one packet and hands every frame it decodes to `onVideo` or
  // `onSound`; at the end of the input, drains the decoders. Once the
  // reading has ended (`ended`), does nothing; `end` then says why.
  void pump(const OnFrame& onVideo, const OnFrame& onSound);

  // The bytes of the opened file, for FFmpeg's reader.
  struct FileBytes {
    int fd = -1;
    bool seekable = false;
    StallCheck whileStalled;  // what a read that waits on a stalled pipe calls
    static int read(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
  };

  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  int videoStream = -1;
  AVCodecContext* sound = nullptr;
  int soundStream = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool ended = false;
  // What ended the reading: ok at the end of the file (and while it goes
  // on); else the failure, of its kind (out of memory, stopped...).
  Status end;
  int64_t picturesRefused = 0;  // packets the picture decoder did not take
  int64_t picturesSent = 0;     // and those it took
  FileBytes file;
  AVIOContext* io = nullptr;
  uint64_t failedAllocationsAtOpen = 0;  // failedAllocations() then

 private:
  // Ends the reading on FFmpeg's `code`: AVERROR_EOF at the file's end, or
  // the failure.
  void finish(int code);
};

// FFmpeg's failures in the user's words.
std::string inWords(int code);
// FFmpeg's failure `code` in those words and of its kind (out of memory, no
// space...); ok for a code of 0 or more.
Status ffmpegStatus(int code);

// Whether memory for eight more pictures of `width` by `height` (four bytes
// a pixel: what a codec's threads and references hold) could be had now:
// asked, and given back untouched (so it costs nothing), where a library's
// failure may be memory that ran out under other words ("Generic error in
// an external library", or damage claimed by a decoder that could not
// allocate its pictures).
bool roomForPictures(int width, int height);
// The same for a filter graph (64 MB: resamplers' filter banks, a limiter's
// and a meter's buffers, a few frames), whose making fails under other
// words than "out of memory" when memory runs short.
bool roomForFilters();

// Keeps FFmpeg's own log off the terminal: what fails is said in the
// program's words.
void silenceFfmpegLog();

#endif  // AVI2TESSRA_MEDIA_MEDIAFILE_H_
