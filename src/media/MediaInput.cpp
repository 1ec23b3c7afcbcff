#include "media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/ErrorText.h"
#include "core/FailedAllocations.h"
#include "core/StopRequest.h"
#include "format/TessraTiming.h"
#include "media/FilterChain.h"
#include "media/FrameTimeline.h"
#include "media/LevelMeasure.h"
#include "media/MediaFile.h"
#include "media/PictureFilter.h"
#include "media/SoundFilter.h"

namespace {

constexpr int kUnsignedSilence = 128;
constexpr int64_t kNs = 1000000000;
constexpr AVRational kNsBase = {1, 1000000000};
constexpr int64_t kLongestHoldNs = FrameTimeline::kLongestHoldNs;
// How far FFmpeg's one-pass loudness filter reads ahead.
constexpr int64_t kLoudnessLookAheadNs = 3 * kNs;
// Pictures read ahead while looking for sound that shares their reader.
constexpr size_t kMostPicturesAhead = 64;

// Stamps further than this from 0 (some 36 years) are taken as missing, so
// that the sums and differences of a few of them never overflow.
constexpr int64_t kFarthestNs = int64_t{1} << 60;

// `ticks` of `base` in nanoseconds; AV_NOPTS_VALUE when the stamp is missing
// or too far off (av_rescale_q gives AV_NOPTS_VALUE itself on overflow).
int64_t nanoseconds(int64_t ticks, AVRational base) {
  if (ticks == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  const int64_t ns = av_rescale_q(ticks, base, kNsBase);
  return ns == AV_NOPTS_VALUE || ns > kFarthestNs || ns < -kFarthestNs ? AV_NOPTS_VALUE : ns;
}

// No sound card plays faster; a higher rate is damage, and would have the
// resampler build a filter bank of gigabytes before it fails.
constexpr int kFastestSoundCardRate = 768000;

std::string soundRateRefusal(int rate) {
  return "its sound's rate of " + std::to_string(rate) + " Hz is more than the " +
         std::to_string(kFastestSoundCardRate) + " Hz any sound card plays";
}

// Stream `n` (from 0) of `type`, counted within its kind as ffprobe lists
// them; -1 when there is none.
int nthStream(const AVFormatContext* format, AVMediaType type, int n) {
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == type && n-- == 0) return static_cast<int>(i);
  }
  return -1;
}

// The streams of `type` in words, for a number that names none of them:
// "0 (320x240 h264), 1 (1280x720 h264)", or "none".
std::string streamList(const AVFormatContext* format, AVMediaType type) {
  std::string list;
  int n = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type != type) continue;
    list += (list.empty() ? "" : ", ") + std::to_string(n++) + " (";
    if (type == AVMEDIA_TYPE_VIDEO) {
      list += std::to_string(p->width) + "x" + std::to_string(p->height) + " ";
    } else {
      list += std::to_string(p->sample_rate) + " Hz " + std::to_string(p->ch_layout.nb_channels) + " ch ";
    }
    list += std::string(avcodec_get_name(p->codec_id)) + ")";
  }
  return list.empty() ? "none" : list;
}

// Stream `n` of `type` into `stream`; a failure refuses a number that names
// none, with the streams there are.
Status numberedStream(const AVFormatContext* format, AVMediaType type, int n, int& stream) {
  stream = nthStream(format, type, n);
  if (stream >= 0) return Status();
  const std::string kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "sound";
  return Status::failure("has no " + kind + " stream " + std::to_string(n) + "; its " + kind +
                         " streams: " + streamList(format, type));
}

// The video stream a player shows: the largest moving picture, the default
// one among equals, the first among those; a cover picture only when there
// is no moving one. -1 when there is none.
int bestVideoStream(const AVFormatContext* format) {
  int best = -1;
  int64_t bestScore = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    const int64_t area = int64_t{stream->codecpar->width} * stream->codecpar->height;
    const bool moving = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    const bool byDefault = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
    // Moving pictures first, then size, then the default mark.
    const int64_t score = (int64_t{moving} << 62) + area * 2 + byDefault;
    if (score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  return best;
}

// How the video stream's pictures are to be shown: turned and mirrored as
// its display matrix says (as players do), interlaced as its field order
// says, and the shape of its pixels.
PictureLook lookOf(AVFormatContext* format, AVStream* stream) {
  PictureLook look;
  const AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
  if (sar.num > 0 && sar.den > 0) look.pixelAspect = av_q2d(sar);
  const auto* matrix =
      reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (matrix) {
    // The angle is counted anticlockwise, a player turns clockwise; the
    // signs of the matrix tell a mirror image within each quarter turn.
    double angle = av_display_rotation_get(matrix);
    if (std::isnan(angle)) angle = 0;
    double clockwise = -std::round(angle);
    clockwise -= 360 * std::floor(clockwise / 360 + 0.9 / 360);
    look.rotation = clockwise;
    if (std::fabs(clockwise - 90) < 1) {
      look.turn = matrix[3] > 0 ? "transpose=cclock_flip" : "transpose=clock";
    } else if (std::fabs(clockwise - 180) < 1) {
      if (matrix[0] < 0) look.turn = "hflip";
      if (matrix[4] < 0) look.turn += look.turn.empty() ? "vflip" : ",vflip";
    } else if (std::fabs(clockwise - 270) < 1) {
      look.turn = matrix[3] < 0 ? "transpose=clock_flip" : "transpose=cclock";
    } else if (std::fabs(clockwise) < 1 && matrix[4] < 0) {
      look.turn = "vflip";
    }
  }
  const AVFieldOrder order = stream->codecpar->field_order;
  look.interlaced = order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
  look.topFieldFirst = order != AV_FIELD_BB && order != AV_FIELD_BT;
  return look;
}

}  // namespace

MediaInput::MediaInput(Reporter& reporter) : reporter_(reporter) {}

MediaInput::~MediaInput() {
  while (!pictures_.empty()) dropFrontPicture();
  for (AVFrame*& held : heldSound_) av_frame_free(&held);
}

void MediaInput::dropFrontPicture() {
  av_frame_free(&pictures_.front().decoded);
  pictures_.pop_front();
}

Status MediaInput::open(const std::string& name, const std::string& soundName, bool withSound,
                        const StreamChoice& choice) {
  silenceFfmpegLog();
  name_ = name == "-" ? std::string("standard input") : name;
  video_ = std::make_unique<MediaFile>();
  if (Status opened = video_->open(name); !opened.ok()) return opened.prefixed(name_);
  AVFormatContext* format = video_->format;
  if (choice.video >= 0) {
    Status chosen = numberedStream(format, AVMEDIA_TYPE_VIDEO, choice.video, video_->videoStream);
    if (!chosen.ok()) return chosen.prefixed(name_);
  } else {
    video_->videoStream = bestVideoStream(format);
  }
  // A file of sound alone (music, a recording) is shown with a black
  // picture for as long as its sound lasts.
  soundOnly_ = video_->videoStream < 0 && withSound && soundName.empty();
  if (video_->videoStream < 0 && !soundOnly_) return Status::failure(name_ + ": holds no video stream");
  if (!soundOnly_) {
    Status decoding = MediaFile::openDecoder(format, video_->videoStream, video_->video);
    if (!decoding.ok()) return decoding.prefixed(name_);
    look_ = lookOf(format, format->streams[video_->videoStream]);
  }
  if (!withSound) {
    video_->readOnly(video_->videoStream);
    return Status();
  }
  return openSound(name, soundName, choice.sound);
}

Status MediaInput::openSound(const std::string& name, const std::string& soundName, int choice) {
  const std::string soundFile = soundPath_ = soundName.empty() ? name : soundName;
  const std::string& soundFileName = soundName_ = soundFile == "-" ? std::string("standard input") : soundFile;
  soundFromInput_ = soundName.empty();
  if (!soundName.empty() || (name != "-" && video_->file.seekable)) {
    // The sound through a reader of its own (the input opened again when it
    // holds both), so that pictures never pile up while sound is looked for.
    separateSound_ = std::make_unique<MediaFile>();
    if (Status opened = separateSound_->open(soundFile); !opened.ok()) return opened.prefixed(soundFileName);
    sound_ = separateSound_.get();
    video_->readOnly(video_->videoStream);
  } else {
    sound_ = video_.get();
  }
  if (choice >= 0) {
    Status chosen = numberedStream(sound_->format, AVMEDIA_TYPE_AUDIO, choice, sound_->soundStream);
    if (!chosen.ok()) return chosen.prefixed(soundFileName);
  } else {
    // The sound that goes with the picture taken, when the input holds both.
    const int related = sound_ == video_.get() || soundFromInput_ ? video_->videoStream : -1;
    sound_->soundStream = av_find_best_stream(sound_->format, AVMEDIA_TYPE_AUDIO, -1, related, nullptr, 0);
  }
  if (sound_->soundStream >= 0) {
    const int rate = sound_->format->streams[sound_->soundStream]->codecpar->sample_rate;
    if (rate > kFastestSoundCardRate) return Status::failure(soundFileName + ": " + soundRateRefusal(rate));
    Status decoding = MediaFile::openDecoder(sound_->format, sound_->soundStream, sound_->sound);
    if (!decoding.ok()) return decoding.prefixed(soundFileName);
    if (sound_ != video_.get()) sound_->readOnly(sound_->soundStream);
  } else if (!soundName.empty()) {
    return Status::failure(soundFileName + ": holds no sound");
  } else if (soundOnly_) {
    return Status::failure(name_ + ": holds no video stream, nor sound");
  }
  return Status();
}

Status MediaInput::burnSubtitles(const SubtitleChoice& choice) {
  if (!choice.wanted) return Status();
  SubtitleTrack track;
  if (choice.file.empty()) {
    // The subtitles filter opens the file by its name and reads it whole.
    if (!video_->file.seekable || video_->file.fd == STDIN_FILENO) {
      return Status::failure(name_ + ": its subtitles can be burnt in from a file only, not from a pipe");
    }
    if (Status found = findSubtitleTrack(video_->format, choice.stream, track); !found.ok()) {
      return found.prefixed(name_);
    }
    track.path = name_;
    subtitlesOfInput_ = true;
    reporter_.report(name_ + ": its subtitle stream " + std::to_string(track.stream) + " (" + track.kind +
                     ") burnt in");
  } else {
    const std::string& shown = choice.file;
    const std::string notFromPipe = ": subtitles are read from a file only, not from a pipe";
    if (choice.file == "-") return Status::failure("standard input" + notFromPipe);
    // Opened as the input is, so that only what is named is read: no list
    // of other files is taken.
    MediaFile file;
    if (Status opened = file.open(choice.file); !opened.ok()) return opened.prefixed(shown);
    if (!file.file.seekable) return Status::failure(shown + notFromPipe);
    if (Status found = findSubtitleTrack(file.format, 0, track); !found.ok()) return found.prefixed(shown);
    track.path = choice.file;
    if (!track.pictures) track.charset = legacyCharsetOf(choice.file, file.format->iformat->name);
    reporter_.report(shown + ": its subtitles (" + track.kind + ") burnt in" +
                     (track.charset.empty() ? "" : "; not UTF-8, read as Windows-1252"));
  }
  if (!soundOnly_) {
    const AVCodecParameters* stored = video_->format->streams[video_->videoStream]->codecpar;
    if (stored->width > 0 && stored->height > 0) {
      track.videoWidth = stored->width;
      track.videoHeight = stored->height;
    }
  }
  subtitleTrack_ = track;
  return Status();
}

std::string MediaInput::pictureFilters() const {
  if (!filter_) return std::string();
  if (!subtitles_ || subtitles_->description().empty()) return filter_->description();
  return filter_->description() + "," + subtitles_->description();
}

bool MediaInput::burnSubtitlesInto(std::shared_ptr<const SourceFrame>& picture) {
  // The subtitles a player shows at the frame's time: the input's own in
  // its clock (jumps put back), a file's from the input's start.
  const int64_t frameNs = frameTimeNs(frameNumber_, fps_, startNs_);
  const int64_t timeNs = frameNs + timeline_.cutNs() + (subtitlesOfInput_ ? clockOriginNs_ : 0);
  const int64_t timeMs = timeNs >= 0 ? timeNs / 1000000 : -((-timeNs + 999999) / 1000000);
  auto burnt = std::make_shared<SourceFrame>();
  if (Status drawn = subtitles_->burn(*picture, timeMs, burntFullColour_, *burnt); !drawn.ok()) {
    // Other failures name the subtitles' file themselves.
    failure_ = drawn.isOutOfMemory() ? drawn.prefixed(name_) : drawn;
    return false;
  }
  picture = std::move(burnt);
  return true;
}

void MediaInput::whileStalled(const StallCheck& check) {
  for (MediaFile* media : {video_.get(), separateSound_.get()}) {
    if (media) media->file.whileStalled = check;
  }
}

bool MediaInput::fromRegularFiles() const {
  return video_ && video_->file.seekable && (!separateSound_ || separateSound_->file.seekable);
}

double MediaInput::frameRate() const {
  if (soundOnly_) return 0;
  const AVStream* stream = video_->format->streams[video_->videoStream];
  // The rate the timestamps are laid out on; a variable-rate source's
  // average is lower than the rate it was made at. A base rate of more than
  // a picture's worth (a time base taken for a rate) is no frame rate.
  const double base = stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0 ? av_q2d(stream->r_frame_rate) : 0;
  if (base > 0 && base <= 120) return base;
  const double average =
      stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? av_q2d(stream->avg_frame_rate) : 0;
  return average;
}

bool MediaInput::hasSound() const { return sound_ && sound_->sound; }

double MediaInput::duration() const {
  return video_->format->duration > 0 ? static_cast<double>(video_->format->duration) / AV_TIME_BASE : 0;
}

int MediaInput::pictureHeight(const PictureOptions& options) const {
  if (soundOnly_) return pictureHeightFor(options, kRowPixels, kMaxHeight, 1);
  const AVCodecParameters* stored = video_->format->streams[video_->videoStream]->codecpar;
  // The shape as shown: a picture turned a quarter is as wide as it was tall.
  if (look_.sideways()) {
    return pictureHeightFor(options, stored->height, stored->width, 1 / look_.pixelAspect);
  }
  return pictureHeightFor(options, stored->width, stored->height, look_.pixelAspect);
}

Status MediaInput::start(const PictureOptions& options, const SoundOptions& sound, int fps, double startSeconds) {
  failedAllocationsAtStart_ = failedAllocations();
  picture_ = options;
  soundOptions_ = sound;
  setClockOrigins(fps);
  if (sound.normalise && sound_ == video_.get() && sound_->sound && !soundOnly_) {
    // The loudness filter reads 3 s of sound ahead; through the pictures'
    // own reader (a pipe) that would hold seconds of pictures too.
    soundOptions_.normalise = false;
    reporter_.report(name_ + ": sound read from a pipe together with the pictures is not brought to a loudness");
  }
  height_ = pictureHeight(options);
  if (subtitleTrack_) {
    // Subtitles are drawn on 8-bit pictures, then cut to what was asked.
    burntFullColour_ = options.fullColour;
    picture_.fullColour = true;
    // Subtitles made of pictures go where the picture went, scaled alike.
    double aspect = static_cast<double>(kRowPixels) / height_;
    if (!soundOnly_) {
      const AVCodecParameters* stored = video_->format->streams[video_->videoStream]->codecpar;
      aspect = stored->width * look_.pixelAspect / std::max(1, stored->height);
      if (look_.sideways()) aspect = 1 / aspect;
    }
    subtitles_ =
        std::make_unique<SubtitleFilter>(*subtitleTrack_, height_, scaledSizeFor(picture_.fit, aspect, height_));
  }
  fps_ = fps;
  startNs_ = std::llround(std::max(0.0, startSeconds) * kNs);
  const double rate = frameRate();
  FrameTimeline::Sound heard;
  heard.taken = !soundOptions_.none && sound_ && sound_->sound;
  heard.fromInput = soundFromInput_;
  heard.rate = soundOptions_.rate;
  heard.channels = soundOptions_.channels;
  timeline_ = FrameTimeline(fps, rate > 0 ? std::llround(kNs / rate) : kNs / 25, heard, holdSilentStill_);
  if (soundOptions_.normalise && !soundOptions_.none && sound_ && sound_->sound) measureSoundLevel();
  soundSkipLeft_ = sound.skipBytes;
  filter_ = std::make_unique<PictureFilter>();
  if (soundOnly_) startPicturesOfSound();
  return startNs_ > 0 ? seekToStart(startSeconds) : Status();
}

void MediaInput::setClockOrigins(int fps) {
  // The clock starts with the picture, or with the sound of the same file
  // when that starts a frame or more before it (but less than a picture is
  // ever held): the first picture is then held over the sound before it.
  const AVStream* pictures =
      soundOnly_ ? sound_->format->streams[sound_->soundStream] : video_->format->streams[video_->videoStream];
  const int64_t pictureStartOrNone = nanoseconds(pictures->start_time, pictures->time_base);
  int64_t pictureStart = pictureStartOrNone != AV_NOPTS_VALUE ? pictureStartOrNone : 0;
  // Sound stamped before 0 is a codec's start padding, which its decoder
  // drops: the sound kept begins at 0.
  if (soundOnly_) pictureStart = std::max<int64_t>(0, pictureStart);
  clockOriginNs_ = pictureStart;
  if (soundFromInput_ && sound_ && sound_->soundStream >= 0 && !soundOptions_.none) {
    const AVStream* heard = sound_->format->streams[sound_->soundStream];
    const int64_t soundStart = nanoseconds(heard->start_time, heard->time_base);
    if (soundStart != AV_NOPTS_VALUE) {
      // Less than a frame ahead (codec priming, say) is not worth a frame.
      const int64_t ahead = pictureStart - soundStart;
      if (ahead >= kNs / fps && ahead <= kLongestHoldNs) clockOriginNs_ = soundStart;
    }
  }
  if (separateSound_ && !soundFromInput_ && separateSound_->soundStream >= 0) {
    // A container may start its clock later than 0 (MPEG-TS at 1.4 s):
    // the file's sound begins at the picture's beginning all the same.
    const AVStream* heard = separateSound_->format->streams[separateSound_->soundStream];
    const int64_t soundStart = nanoseconds(heard->start_time, heard->time_base);
    soundFileOriginNs_ = soundStart != AV_NOPTS_VALUE ? std::max<int64_t>(0, soundStart) : 0;
  }
}

void MediaInput::startPicturesOfSound() {
  if (soundShownAs_) {
    const SoundPicture::Kind kind = *soundShownAs_;
    soundPicture_ = std::make_unique<SoundPicture>(
        kind, fps_, height_, [this](const AVFrame* p, int64_t timeNs) { takeSoundPicture(p, timeNs); });
    reporter_.report(name_ + ": holds sound alone, shown with its " +
                     (kind == SoundPicture::Kind::kWaves ? "waves" : "spectrum"));
    return;
  }
  // The one picture, black, from the start of the sound on.
  auto black = std::make_shared<SourceFrame>();
  if (picture_.fullColour) {
    black->fullColour.assign(kMaxHeight, RgbRow{});
  } else {
    black->rows.assign(kMaxHeight, SourceRow{});
  }
  pictures_.push_back(Picture{look_, nullptr, std::move(black)});
  timeline_.placePicture(0, 0);
  reporter_.report(name_ + ": holds sound alone, shown with a black picture");
}

Status MediaInput::seekToStart(double startSeconds) {
  for (MediaFile* media : {video_.get(), separateSound_.get()}) {
    if (!media) continue;
    // A sound file of its own has its own clock.
    const bool ownClock = media == separateSound_.get() && !soundFromInput_;
    // A reader of sound alone starts early enough for its decoder to settle.
    const int64_t lead = media == separateSound_.get() ? kSoundSeekLeadNs : 0;
    const Status sought = seekBefore(*media, (ownClock ? soundFileOriginNs_ : clockOriginNs_) + startNs_ - lead);
    if (!sought.ok()) return sought.prefixed(name_ + ": cannot start at " + secondsText(startSeconds));
    if (media->video) avcodec_flush_buffers(media->video);
    if (media->sound) avcodec_flush_buffers(media->sound);
  }
  return Status();
}

void MediaInput::measureSoundLevel() {
  // Standard input, even from a file, is one reading: its offset is shared.
  if (!separateSound_ || !separateSound_->file.seekable || soundPath_ == "-") {
    // Its first seconds are held, and measured whole if that is all.
    holdingSound_ = !soundOptions_.ffmpegDefaults;
    if (!holdingSound_) reportLevelledAsItComes();
    return;
  }
  const bool ownClock = !soundFromInput_;
  SoundSpan span;
  span.file = soundPath_;
  span.stream = separateSound_->soundStream;
  span.fromNs = (ownClock ? soundFileOriginNs_ : clockOriginNs_) + startNs_;
  // A sound file of its own ends with the pictures.
  const double pictureSeconds = ownClock ? duration() - static_cast<double>(startNs_) / kNs : 0;
  double seconds = soundOptions_.seconds;
  if (pictureSeconds > 0 && (seconds <= 0 || pictureSeconds < seconds)) seconds = pictureSeconds;
  span.lengthNs = std::llround(seconds * kNs);
  soundLevel_ = measureLevel(
      span,
      SoundShape{
          soundOptions_.rate, soundOptions_.channels, true, soundOptions_.loudness, soundOptions_.ffmpegDefaults, {}});
  reportLevelReached();
}

void MediaInput::reportLevelledAsItComes() {
  reporter_.report(soundName_ +
                   ": its sound can be read only once, so it is brought to its loudness as it comes and may "
                   "end up a few LU from it");
}

void MediaInput::reportLevelReached() {
  if (!soundLevel_ || !soundLevel_->shortOfAsked) return;
  char text[240];
  std::snprintf(text, sizeof text,
                "%s: its sound is brought to %.1f LUFS, not %g: its peaks would need cuts of more than %g dB",
                soundName_.c_str(), soundLevel_->reachedLufs, soundOptions_.loudness, kLargestPeakCutDb);
  reporter_.report(text);
}

Status MediaInput::seekBefore(MediaFile& media, int64_t timeNs) {
  const int64_t target = av_rescale(timeNs, AV_TIME_BASE, kNs);
  // A pipe is read forward from where it stands, the start: what comes
  // before the time is let go as it is decoded. It is not asked to seek: a
  // Matroska reader "seeks" it by reading on to the time and then cannot go
  // back to the key frame before it. A file that cannot seek (an mp3 read
  // for its cover alone) is read so too; the failed seek has let go of the
  // cover picture the opening queued, which is queued again.
  if (!media.file.seekable) return Status();
  if (av_seek_frame(media.format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
    return ffmpegStatus(std::min(0, avformat_queue_attached_pictures(media.format)));
  }
  const int stream = media.videoStream >= 0 ? media.videoStream : media.soundStream;
  if (stream < 0) return Status();
  // Decoding can start only at a key frame. Some containers (MPEG-TS, which
  // has no index) land on any packet near the time, or on the next key frame
  // after it, and land there again for any time between: what counts is the
  // first key frame after the landing.
  const AVRational base = media.format->streams[stream]->time_base;
  int64_t keyNs = AV_NOPTS_VALUE, keyPosition = -1;
  bool landedOnKey = true;
  while (av_read_frame(media.format, media.packet) >= 0) {
    const AVPacket& packet = *media.packet;
    if (packet.stream_index == stream && !(packet.flags & AV_PKT_FLAG_KEY)) landedOnKey = false;
    if (packet.stream_index == stream && (packet.flags & AV_PKT_FLAG_KEY)) {
      keyNs = nanoseconds(packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts, base);
      if (keyNs == AV_NOPTS_VALUE) keyNs = timeNs;  // no stamp: taken as landed well
      keyPosition = packet.pos;
      av_packet_unref(media.packet);
      break;
    }
    av_packet_unref(media.packet);
  }
  if (keyNs != AV_NOPTS_VALUE && keyNs <= timeNs) {
    if (landedOnKey) return ffmpegStatus(av_seek_frame(media.format, -1, target, AVSEEK_FLAG_BACKWARD));
    // The key frame before the time, where its packet begins.
    if (keyPosition >= 0 && !(media.format->iformat->flags & AVFMT_NO_BYTE_SEEK)) {
      return ffmpegStatus(av_seek_frame(media.format, -1, keyPosition, AVSEEK_FLAG_BYTE));
    }
  }
  // No key frame between the landing and the time: read from the very start.
  return ffmpegStatus(av_seek_frame(media.format, -1, 0, AVSEEK_FLAG_BYTE));
}

Status MediaInput::startPastEnd() const {
  if (startNs_ <= 0) return Status();
  // Sound alone, or a still, lasts as long as its sound: as far as it was
  // heard, once it has been read to its end (a codec's padding makes a
  // length said ahead a little long), else as far as it says or was heard
  // (a pipe may say nothing before it has been read).
  int64_t lasting = std::llround(duration() * kNs);
  if (soundOnly_ || timeline_.picturesTaken() == 1) {
    const bool heardToItsEnd = sound_ && sound_->ended && soundReachedNs_ > 0;
    lasting = heardToItsEnd ? soundReachedNs_ : std::max(lasting, soundReachedNs_);
    // Nothing of it was left from the start on.
    if (endedAtStart_) lasting = std::min(lasting, startNs_);
  }
  const std::optional<int64_t> lasts = timeline_.startPastEnd(startNs_, lasting);
  if (!lasts) return Status();
  return startPastEndFailure(name_, static_cast<double>(startNs_) / kNs, static_cast<double>(*lasts) / kNs);
}

Status startPastEndFailure(const std::string& name, double startSeconds, double lastsSeconds) {
  return Status::failure(name + ": --start " + secondsText(startSeconds) + " lies past its end (it lasts " +
                         secondsText(lastsSeconds) + ")");
}

Status MediaInput::whyNoFrame() const { return failure_.ok() ? startPastEnd() : failure_; }

void MediaInput::takePicture(AVStream* stream, AVFrame* decoded) {
  const int64_t pts = decoded->best_effort_timestamp;
  int64_t stamped =
      pts != AV_NOPTS_VALUE ? pictureTimeNs(pts, stream->time_base.num, stream->time_base.den) : AV_NOPTS_VALUE;
  if (stamped > kFarthestNs || stamped < -kFarthestNs) stamped = AV_NOPTS_VALUE;
  PictureLook look = look_;
  const AVRational sar = av_guess_sample_aspect_ratio(video_->format, stream, decoded);
  if (sar.num > 0 && sar.den > 0) look.pixelAspect = av_q2d(sar);
  if (decoded->interlaced_frame) {
    look.interlaced = true;
    look.topFieldFirst = decoded->top_field_first != 0;
  }
  const int64_t lasts =
      decoded->pkt_duration > 0 ? nanoseconds(decoded->pkt_duration, stream->time_base) : FrameTimeline::kNoTime;
  AVFrame* held = av_frame_clone(decoded);
  if (!held) {
    failure_ = Status::outOfMemory(name_ + ": out of memory");
    return;
  }
  pictures_.push_back(Picture{look, held, nullptr});
  const std::optional<FrameTimeline::Cut> cut =
      timeline_.takePicture(stamped != AV_NOPTS_VALUE ? stamped - clockOriginNs_ : FrameTimeline::kNoTime, lasts);
  if (cut) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: its picture times jump by %.1f s at %.1f s; the jump is left out",
                  name_.c_str(), static_cast<double>(cut->jumpNs) / kNs, static_cast<double>(cut->atNs) / kNs);
    reporter_.report(text);
  }
  keepPicturesWaiting();
}

void MediaInput::queueSound(const uint8_t* bytes, size_t count) {
  const size_t skipped = static_cast<size_t>(std::min<int64_t>(soundSkipLeft_, static_cast<int64_t>(count)));
  soundSkipLeft_ -= static_cast<int64_t>(skipped);
  soundQueue_.insert(soundQueue_.end(), bytes + skipped, bytes + count);
}

void MediaInput::takeSound(AVStream* stream, AVFrame* decoded) {
  if (soundOptions_.none || !failure_.ok()) return;
  const int channels = soundOptions_.channels;
  const int rate = soundOptions_.rate;
  if (!soundAligned_ && soundOptions_.skipBytes == 0) {
    // The sound starts where the picture's clock says: late sound is
    // preceded by silence, early sound cut.
    const bool sameFile = sound_ == video_.get() || soundFromInput_;
    const int64_t originNs = sameFile ? clockOriginNs_ : soundFileOriginNs_;
    const int64_t stampNs = nanoseconds(decoded->best_effort_timestamp, stream->time_base);
    const int64_t startNs = stampNs != AV_NOPTS_VALUE ? stampNs - originNs : 0;
    const int64_t offset = soundOffsetSamples(startNs, startNs_, rate);
    if (offset > 0) silenceLeft_ = offset;
    if (offset < 0) soundSkipLeft_ = -offset * channels;
  }
  soundAligned_ = true;
  if (decoded->sample_rate > 0 && decoded->nb_samples > 0) {
    const bool ownClock = sound_ != video_.get() && !soundFromInput_;
    const int64_t stampNs = nanoseconds(decoded->best_effort_timestamp, stream->time_base);
    if (stampNs != AV_NOPTS_VALUE) {
      soundReachedNs_ = std::max(soundReachedNs_, stampNs - (ownClock ? soundFileOriginNs_ : clockOriginNs_) +
                                                      av_rescale(decoded->nb_samples, kNs, decoded->sample_rate));
    }
  }
  if (decoded->sample_rate > kFastestSoundCardRate) {
    failure_ = Status::failure(soundName_ + ": " + soundRateRefusal(decoded->sample_rate));
    return;
  }
  if (soundPicture_) {
    if (soundPictureOriginNs_ < 0) {
      const int64_t stampNs = nanoseconds(decoded->best_effort_timestamp, stream->time_base);
      soundPictureOriginNs_ = stampNs != AV_NOPTS_VALUE ? std::max<int64_t>(0, stampNs - clockOriginNs_) : 0;
    }
    if (Status taken = soundPicture_->push(decoded); !taken.ok()) {
      failure_ = taken.prefixed(soundName_);
      return;
    }
  }
  if (decoded->format == AV_SAMPLE_FMT_U8 && decoded->sample_rate == rate &&
      decoded->ch_layout.nb_channels == channels && !soundOptions_.normalise && !soundFilter_) {
    // Already what is wanted: taken as it stands, byte for byte.
    queueSound(decoded->data[0], static_cast<size_t>(decoded->nb_samples) * channels);
    return;
  }
  if (holdingSound_) {
    AVFrame* held = av_frame_clone(decoded);
    if (!held) {
      failure_ = Status::outOfMemory(soundName_ + ": out of memory");
      return;
    }
    heldSound_.push_back(held);
    heldSoundNs_ += av_rescale(decoded->nb_samples, kNs, std::max(1, decoded->sample_rate));
    // Longer than the loudness filter reads ahead: it takes the sound from here.
    if (heldSoundNs_ > kLoudnessLookAheadNs) makeHeldSound(false);
    return;
  }
  makeSound(decoded);
}

void MediaInput::makeSound(const AVFrame* decoded) {
  if (!soundFilter_) {
    soundFilter_ =
        std::make_unique<SoundFilter>(SoundShape{soundOptions_.rate, soundOptions_.channels, soundOptions_.normalise,
                                                 soundOptions_.loudness, soundOptions_.ffmpegDefaults, soundLevel_});
  }
  filtered_.clear();
  if (Status taken = soundFilter_->push(decoded, filtered_); !taken.ok()) {
    failure_ = taken.prefixed(soundName_);
    return;
  }
  queueSound(filtered_.data(), filtered_.size());
}

void MediaInput::makeHeldSound(bool whole) {
  holdingSound_ = false;
  if (whole && !heldSound_.empty()) {
    // All there is: measured first, as a file is, and made at that level.
    const std::vector<const AVFrame*> sound(heldSound_.begin(), heldSound_.end());
    soundLevel_ = measureLevel(sound, SoundShape{soundOptions_.rate,
                                                 soundOptions_.channels,
                                                 true,
                                                 soundOptions_.loudness,
                                                 soundOptions_.ffmpegDefaults,
                                                 {}});
    reportLevelReached();
  } else {
    reportLevelledAsItComes();
  }
  for (AVFrame*& held : heldSound_) {
    if (failure_.ok()) makeSound(held);
    av_frame_free(&held);
  }
  heldSound_.clear();
}

void MediaInput::takeSoundPicture(const AVFrame* picture, int64_t timeNs) {
  AVFrame* held = av_frame_clone(picture);
  if (!held) {
    failure_ = Status::outOfMemory(name_ + ": out of memory");
    return;
  }
  pictures_.push_back(Picture{look_, held, nullptr});
  timeline_.placePicture(soundPictureOriginNs_ + timeNs, kNs / fps_);
}

bool MediaInput::picturesEnded() const {
  if (!soundOnly_) return video_->ended;
  return !soundPicture_ || sound_->ended;
}

void MediaInput::keepPicturesWaiting() {
  while (pictures_.size() > timeline_.waiting()) dropFrontPicture();
}

bool MediaInput::fillSound(size_t wanted) {
  auto missing = [&] {
    return soundQueued() + static_cast<size_t>(std::min<int64_t>(silenceLeft_, static_cast<int64_t>(wanted))) *
                               soundOptions_.channels <
           wanted;
  };
  // (Pictures made from a file of sound alone come with the sound itself,
  // which the loudness filter reads seconds ahead.)
  while (!sound_->ended && missing() && !stopRequested() &&
         (sound_ != video_.get() || soundOnly_ || pictures_.size() < kMostPicturesAhead)) {
    sound_->pump([this](AVStream* s, AVFrame* d) { takePicture(s, d); },
                 [this](AVStream* s, AVFrame* d) { takeSound(s, d); });
  }
  if (!failure_.ok()) return false;
  if (sound_->ended && holdingSound_) makeHeldSound(true);
  if (!failure_.ok()) return false;
  if (sound_->ended && soundFilter_ && !soundFinished_) {
    // What the filters still hold at the end (a loudness filter looks
    // seconds ahead; a very low rate may be all there is).
    soundFinished_ = true;
    filtered_.clear();
    soundFilter_->finish(filtered_);
    queueSound(filtered_.data(), filtered_.size());
  }
  return true;
}

void MediaInput::noteInputEnd(int64_t endNs) {
  if (inputEndNoted_ || stopRequested()) return;
  inputEndNoted_ = true;
  // A file of sound alone is read by its sound reader.
  const MediaFile& input = soundOnly_ ? *sound_ : *video_;
  const int64_t declared = input.format->duration > 0 ? av_rescale(input.format->duration, kNs, AV_TIME_BASE) : 0;
  // A stop is no fault of the input's.
  const bool failed = !input.end.ok() && !input.end.isStopped();
  const FrameTimeline::Reach reach = timeline_.reached(endNs, declared);
  if (reach.endsShort || failed) {
    char text[200];
    std::snprintf(text, sizeof text, "%s: the input ends early, at %.1f s%s%s", name_.c_str(),
                  static_cast<double>(reach.reachedNs) / kNs,
                  declared > 0 ? (" of the " + std::to_string(declared / kNs) + " s it declares").c_str() : "",
                  failed ? (" (" + input.end.words() + ")").c_str() : "");
    reporter_.report(text);
  }
}

Status MediaInput::nextFrame(std::shared_ptr<const SourceFrame>& picture, int samples, std::vector<uint8_t>& sound) {
  picture.reset();
  const Next next = stepToFrame(samples);
  std::shared_ptr<const SourceFrame> shown = next == Next::kFrame ? pictures_.front().rows : nullptr;
  if (shown && subtitles_ && !burnSubtitlesInto(shown)) return failure_;
  // A decoder that could not allocate may say its input is damaged, or
  // give the picture before again; a filter may drop the frame. Once memory
  // has run out anywhere, no frame made since is taken for its source.
  if (failedAllocations() != failedAllocationsAtStart_) failure_ = Status::outOfMemory(name_ + ": out of memory");
  if (next == Next::kFailed || !failure_.ok()) return failure_;
  if (next == Next::kEnd) return Status();
  picture = std::move(shown);
  handOutSound(samples, !soundOptions_.none && sound_ && sound_->sound, sound);
  ++frameNumber_;
  return Status();
}

MediaInput::Next MediaInput::stepToFrame(int samples) {
  const int64_t time = frameTimeNs(frameNumber_, fps_, startNs_);
  const size_t wanted = static_cast<size_t>(samples) * soundOptions_.channels;
  const bool withSound = !soundOptions_.none && sound_ && sound_->sound;
  MediaFile& reader = soundOnly_ ? *sound_ : *video_;
  // What the timeline needs to know the frame's picture is read as it asks:
  // a packet at a time while it waits on pictures, sound once for a last
  // picture's hold.
  FrameTimeline::Choice choice;
  for (;;) {
    if (soundPicture_ && sound_->ended) soundPicture_->finish();
    choice = timeline_.frameAt(time, frameNumber_, picturesEnded(), soundLeft(wanted));
    keepPicturesWaiting();
    if (choice.kind == FrameTimeline::Choice::Kind::kReadPictures && !stopRequested() && failure_.ok()) {
      reader.pump([this](AVStream* s, AVFrame* d) { takePicture(s, d); },
                  [this](AVStream* s, AVFrame* d) { takeSound(s, d); });
      continue;
    }
    // Memory that ran out ended the reading: no end of the input.
    if (reader.end.isOutOfMemory()) failure_ = Status::outOfMemory(name_ + ": out of memory");
    if (!failure_.ok()) return Next::kFailed;
    if (choice.kind != FrameTimeline::Choice::Kind::kReadSound) break;
    if (!fillSound(choice.soundBytes)) return Next::kFailed;
  }
  using Kind = FrameTimeline::Choice::Kind;
  if (choice.kind == Kind::kReadPictures) return Next::kEnd;  // stopped while reading
  if (choice.kind == Kind::kNothing) {
    failure_ = whyNothingShown();
    return Next::kFailed;
  }
  if (choice.kind == Kind::kEnd) {
    endedAtStart_ = frameNumber_ == 0;
    if (choice.why == FrameTimeline::Choice::Why::kStillShownOnce) {
      reporter_.report(name_ + ": a still picture without sound makes one frame; --duration T holds it for T seconds");
    }
    noteInputEnd(time);
    return Next::kEnd;
  }
  if (withSound && !fillSound(wanted)) return Next::kFailed;
  return scaleFrontPicture() ? Next::kFrame : Next::kFailed;
}

FrameTimeline::SoundLeft MediaInput::soundLeft(size_t wanted) const {
  FrameTimeline::SoundLeft left;
  left.queuedBytes = soundQueued();
  left.silentSamples = silenceLeft_;
  left.wantedBytes = wanted;
  return left;
}

Status MediaInput::whyNothingShown() const {
  if (Status past = startPastEnd(); !past.ok()) return past;
  // Pictures the decoder refused, or took and never gave back.
  const bool undecodable = video_->picturesRefused > 0 || (video_->picturesSent > 0 && timeline_.picturesTaken() == 0);
  // A decoder short of memory says its input is damaged: either way, not
  // a file without pictures.
  if (!video_->end.ok()) return video_->end.prefixed(name_);
  if (!undecodable) {
    return Status::failure(name_ + ": holds no picture" + (startNs_ > 0 ? " from the start asked for" : ""));
  }
  // FFmpeg's WebP decoder reads still pictures only.
  if (video_->video->codec_id == AV_CODEC_ID_WEBP) {
    return Status::failure(name_ + ": is an animated WebP, which this FFmpeg cannot decode");
  }
  return Status::failure(name_ + ": none of its pictures could be decoded");
}

bool MediaInput::scaleFrontPicture() {
  Picture& shown = pictures_.front();
  if (shown.rows) return true;
  // A new frame each time: the one before may still be on its way to the
  // encoder on another thread.
  shown.rows = std::make_shared<SourceFrame>();
  const AVFrame* decoded = shown.decoded;
  if (decoded->format == AV_PIX_FMT_RGB555LE && decoded->width == kRowPixels && decoded->height == height_ &&
      picture_.fit == Fit::kAspect && shown.look.turn.empty() && !shown.look.interlaced && !subtitles_) {
    // Already what is wanted: copied as it stands, byte for byte.
    shown.rows->rows.resize(static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
      std::memcpy(shown.rows->rows[y].data(), decoded->data[0] + y * decoded->linesize[0], kSourceRowBytes);
    }
  } else if (Status fitted = filter_->fit(decoded, shown.look, picture_.fit, height_, picture_.fullColour, *shown.rows);
             !fitted.ok()) {
    failure_ = fitted.prefixed(name_);
    return false;
  } else if (filter_->toneMappedFrom() && !toneMapSaid_) {
    toneMapSaid_ = true;
    reporter_.report(name_ + ": high dynamic range (" + filter_->toneMappedFrom() + ") tone-mapped to SDR");
  }
  av_frame_free(&shown.decoded);
  return true;
}

void MediaInput::handOutSound(int samples, bool withSound, std::vector<uint8_t>& sound) {
  const size_t wanted = static_cast<size_t>(samples) * soundOptions_.channels;
  sound.assign(wanted, kUnsignedSilence);
  if (!withSound) return;
  const int64_t silent = std::min<int64_t>(silenceLeft_, samples);
  const size_t at = static_cast<size_t>(silent) * soundOptions_.channels;
  silenceLeft_ -= silent;
  const size_t taken = std::min(wanted - at, soundQueued());
  std::copy_n(soundQueue_.begin() + static_cast<std::ptrdiff_t>(soundRead_), taken, sound.begin() + at);
  soundRead_ += taken;
  if (soundRead_ > (1 << 20)) {
    soundQueue_.erase(soundQueue_.begin(), soundQueue_.begin() + static_cast<std::ptrdiff_t>(soundRead_));
    soundRead_ = 0;
  }
}
