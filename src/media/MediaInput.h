#ifndef AVI2TESSRA_MEDIA_MEDIAINPUT_H_
#define AVI2TESSRA_MEDIA_MEDIAINPUT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/Reporter.h"
#include "core/Status.h"
#include "core/StopRequest.h"
#include "media/FrameTimeline.h"
#include "media/PictureFilter.h"
#include "media/PictureGeometry.h"
#include "media/SoundFilter.h"
#include "media/SoundPicture.h"
#include "media/SubtitleFilter.h"

struct AVFrame;
struct AVStream;
struct MediaFile;

// Which streams to take, each numbered from 0 within its kind as ffprobe
// lists them; -1 for the one a player takes.
struct StreamChoice {
  int video = -1;
  int sound = -1;
};

struct SoundOptions {
  bool none = false;      // silence, whatever the input holds
  int rate = 11025;       // samples per second and channel
  int channels = 1;       // 1 or 2
  int skipBytes = 0;      // of the 8-bit sound, dropped at its start
  bool normalise = true;  // to `loudness` LUFS
  double loudness = -16;
  double seconds = 0;           // how much of it is taken from the start on; 0: all
  bool ffmpegDefaults = false;  // SoundShape's
};

// A video read with FFmpeg's libraries, in anything they read, handed out as
// frames at constant times: 320-pixel RGB 5:5:5 rows and 8-bit unsigned
// sound. Only the files named are read: never a network address, and no
// format that would open other files (playlists, lists of pictures, subtitle
// indexes) is taken. Reads wait through the stop request, so that a stalled
// pipe never keeps the program from stopping.
//
// Memory does not grow with the input: only the pictures a frame time can
// still take are held, and a file's sound is read through a reader of its
// own, so that the way the streams are interleaved does not matter.
class MediaInput {
 public:
  // What the input notices on the way goes to `reporter`, which outlives it.
  explicit MediaInput(Reporter& reporter);
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // Opens `name` ("-" for standard input) and its video stream, and the
  // sound from `soundName` when it is not empty, else from the input (none
  // with `withSound` false); the streams `choice` names, or by default the
  // largest moving picture (a cover picture only where there is nothing
  // else) and the sound FFmpeg finds best for it. A failure says what is
  // wrong in one line that begins with the file's name.
  Status open(const std::string& name, const std::string& soundName, bool withSound, const StreamChoice& choice = {});

  // Burns the subtitles `choice` names into every picture: the input's own
  // subtitle stream or a file's, each drawn at its time in the input's clock
  // (a file's from the input's start), after the picture is fitted and
  // before it is encoded; says which on the reporter. A failure, in one line
  // that begins with the file's name, for subtitles that cannot be read or
  // drawn, and for a pipe (the subtitles filter reads the file itself).
  // REQUIRES: open() has succeeded; start() is not yet called.
  Status burnSubtitles(const SubtitleChoice& choice);

  // Whether every file read is a regular file, where a read never waits on
  // another program.
  bool fromRegularFiles() const;
  // What a read that waits on a stalled pipe calls every few milliseconds
  // (StallCheck). Call between reads only.
  void whileStalled(const StallCheck& check);
  // Whether sound was found to take (none, or --no-audio: the frames carry
  // silence).
  bool hasSound() const;
  // The video stream's frame rate, 0 when unknown.
  double frameRate() const;
  // The input's duration in seconds, 0 when unknown.
  double duration() const;
  // The height a frame gets with `options`: even, 2 to 216.
  int pictureHeight(const PictureOptions& options) const;

  // Gets ready to hand out frames `fps` a second from `startSeconds` on. A
  // failure says what went wrong.
  Status start(const PictureOptions& options, const SoundOptions& sound, int fps, double startSeconds);

  // Has a still picture without sound (one picture, no sound taken) shown
  // for every frame time asked for, instead of for one frame: for a caller
  // that limits the frames itself.
  void holdSilentStill() { holdSilentStill_ = true; }
  // Shows a file of sound alone with its waves or spectrum instead of a
  // black picture.
  void showSoundAs(SoundPicture::Kind kind) { soundShownAs_ = kind; }

  // The picture of the next frame time in `picture` (rows 0 to height - 1,
  // shared, not copied: the same picture serves every frame time it covers,
  // and is never written again), and `samples` samples per channel of its
  // sound (interleaved, unsigned; silence where the sound has ended) into
  // `sound`. `picture` is null once the video has no frame for that time. A
  // failure when the input cannot go on, and at every call after it.
  Status nextFrame(std::shared_ptr<const SourceFrame>& picture, int samples, std::vector<uint8_t>& sound);
  // The failure that ended the input, if one did; ok otherwise.
  const Status& failure() const { return failure_; }
  // The filters the pictures went through, as FFmpeg's filter description;
  // empty before the first picture was converted.
  std::string pictureFilters() const;
  // The same for the sound.
  std::string soundFilters() const { return soundFilter_ ? soundFilter_->description() : std::string(); }
  // Why the input gave no frame: the failure that ended it, or "NAME:
  // --start 12 s lies past its end (it lasts 10 s)" where the start asked
  // for lies past what it holds; ok when neither (it held none).
  Status whyNoFrame() const;

 private:
  // The sound part of open(): its file (`name`'s, or `soundName`) and the
  // stream `choice` (-1: the best).
  Status openSound(const std::string& name, const std::string& soundName, int choice);
  // The steps of start(): where output time 0 lies in the input's clock
  // (and in a sound file's own); the pictures of a file of sound alone; and
  // the seek to --start.
  void setClockOrigins(int fps);
  void startPicturesOfSound();
  Status seekToStart(double startSeconds);
  void takePicture(AVStream* stream, AVFrame* decoded);
  void takeSound(AVStream* stream, AVFrame* decoded);
  // Sends `decoded` through the sound filters and queues what comes out.
  void makeSound(const AVFrame* decoded);
  // Makes the sound held so far: measured first when it is `whole`, the
  // sound's end having come; else through the loudness filter that reads
  // ahead, which is said.
  void makeHeldSound(bool whole);
  // Says the loudness reached where the peaks kept it short of the one
  // asked; and that sound read once may land off it.
  void reportLevelReached();
  void reportLevelledAsItComes();
  void queueSound(const uint8_t* bytes, size_t count);
  void dropFrontPicture();
  // Seeks `media` to a point from which decoding reaches `timeNs` (in the
  // streams' own clock) from before it: a key frame at or before it, or the
  // very start. Where the input cannot seek, it is left where it is, to be
  // read forward. A failure is FFmpeg's (ffmpegStatus()).
  Status seekBefore(MediaFile& media, int64_t timeNs);
  // The steps of nextFrame(): the next frame time's picture at the front and
  // scaled (kFrame), or the end or failure (failure_) found on the way,
  // reading what the timeline asks for; why the first frame has no
  // picture; the front picture scaled (false on failure); and the frame's
  // sound handed out.
  enum class Next { kFrame, kEnd, kFailed };
  Next stepToFrame(int samples);
  Status whyNothingShown() const;
  // The start past the end, as whyNoFrame() says it; ok when the start lies
  // within the input.
  Status startPastEnd() const;
  bool scaleFrontPicture();
  // `picture` with the subtitles of the frame being made drawn on it (a new
  // frame); false on failure (failure_).
  bool burnSubtitlesInto(std::shared_ptr<const SourceFrame>& picture);
  void handOutSound(int samples, bool withSound, std::vector<uint8_t>& sound);
  // Lets go of the pictures the timeline no longer waits on.
  void keepPicturesWaiting();
  // The sound waiting, for a frame that takes `wanted` bytes of it.
  FrameTimeline::SoundLeft soundLeft(size_t wanted) const;
  // Reads until `wanted` bytes of sound wait for the next frame, or the
  // sound has ended. False when it failed (failure_).
  bool fillSound(size_t wanted);
  size_t soundQueued() const { return soundQueue_.size() - soundRead_; }
  // Measures the sound's loudness before it is read, where its file can be
  // read twice, so that it is made with a level known for the whole of it;
  // where it cannot, says that the level may be off.
  void measureSoundLevel();
  // Says when the input ended short of the duration it declares, the
  // output having reached `endNs`.
  void noteInputEnd(int64_t endNs);

  std::unique_ptr<MediaFile> video_;
  std::unique_ptr<MediaFile> separateSound_;
  MediaFile* sound_ = nullptr;  // video_ or separateSound_
  std::unique_ptr<PictureFilter> filter_;
  std::optional<SubtitleTrack> subtitleTrack_;  // set when subtitles are burnt in
  bool subtitlesOfInput_ = false;               // in the input's own clock, not from its start
  bool burntFullColour_ = false;                // what the frames are, the pictures being 8-bit for it
  std::unique_ptr<SubtitleFilter> subtitles_;
  PictureLook look_;       // the video stream's
  std::string name_;       // the input's name as the user knows it
  std::string soundName_;  // the sound's
  std::string soundPath_;  // the sound file's name as given, for opening it again
  bool soundFromInput_ = false;
  PictureOptions picture_;
  SoundOptions soundOptions_;
  int height_ = 0;
  int fps_ = 25;
  int64_t startNs_ = 0;
  int64_t frameNumber_ = 0;
  // Which picture each frame time shows. The pictures it waits on, in the
  // same order: the one shown last stays at the front. Pictures are scaled
  // only when a frame time takes them: at a lower frame rate many are never
  // shown.
  FrameTimeline timeline_;
  struct Picture {
    PictureLook look;
    AVFrame* decoded = nullptr;  // a reference, until scaled
    std::shared_ptr<SourceFrame> rows;
  };
  std::deque<Picture> pictures_;
  int64_t clockOriginNs_ = 0;  // the source time of output time 0, before --start
  // The same for a sound file of its own: where its sound starts, or 0 when
  // it starts before 0 (codec priming, whose samples the decoder drops).
  int64_t soundFileOriginNs_ = 0;
  bool inputEndNoted_ = false;
  bool endedAtStart_ = false;  // the input held nothing for the first frame
  bool holdSilentStill_ = false;
  bool toneMapSaid_ = false;
  bool soundOnly_ = false;                          // no video stream: a black picture for the sound
  std::optional<SoundPicture::Kind> soundShownAs_;  // unset: black
  std::unique_ptr<SoundPicture> soundPicture_;
  int64_t soundPictureOriginNs_ = -1;  // the time of the first sound it took
  // Whether no more pictures will come: the video has ended, or there is
  // none but the one black picture, or the sound they are made of has ended.
  bool picturesEnded() const;
  void takeSoundPicture(const AVFrame* picture, int64_t timeNs);
  // Interleaved unsigned samples not yet handed out, from `soundRead_` on,
  // after `silenceLeft_` samples of silence.
  std::vector<uint8_t> soundQueue_;
  size_t soundRead_ = 0;
  int64_t silenceLeft_ = 0;
  int64_t soundSkipLeft_ = 0;   // bytes still to drop at the sound's start
  int64_t soundReachedNs_ = 0;  // where the sound decoded so far ends, on its clock
  bool soundAligned_ = false;
  std::unique_ptr<SoundFilter> soundFilter_;
  std::optional<MeasuredLevel> soundLevel_;  // set when measured
  // Sound that can be read only once, held until it is known whether it
  // lasts longer than the loudness filter reads ahead: one that ends sooner
  // is measured whole, as a file is, the filter having too little to
  // settle on.
  bool holdingSound_ = false;
  std::vector<AVFrame*> heldSound_;  // references, in order
  int64_t heldSoundNs_ = 0;
  bool soundFinished_ = false;
  std::vector<uint8_t> filtered_;  // what the sound filters gave, in passing
  // failedAllocations() when start() began: any more, and memory has run
  // out on the way.
  uint64_t failedAllocationsAtStart_ = 0;
  Reporter& reporter_;
  Status failure_;
};

// "NAME: --start 12 s lies past its end (it lasts 10 s)": a start asked for
// past all that `name` holds, in the words every such refusal uses.
Status startPastEndFailure(const std::string& name, double startSeconds, double lastsSeconds);

#endif  // AVI2TESSRA_MEDIA_MEDIAINPUT_H_
