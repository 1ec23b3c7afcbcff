/*
 * Turns a video read through FFmpeg into frames at a constant rate, each with a fixed amount of
 * 8-bit sound. open() sets up demuxers and decoders, start() fixes the options and seeks, and each
 * nextFrame() then pumps packets until it knows the picture and sound for its time. Pumping fills
 * pictures_ and soundQueue_, and nextFrame() uses both from the front. When picture and sound
 * share one input, pumping for one may also queue the other, so the two queues grow independently.
 */
#include "tessra/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

constexpr int kUnsignedSilence = 128;

}  // namespace

// Owns one demuxer, its reader and up to two decoders. A decoder that was not opened stays null,
// which pump() checks before sending it packets. The destructor copes with null members, so an
// open that fails halfway needs no cleanup of its own.
struct MediaInput::Media {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  int videoStream = -1;
  AVCodecContext* sound = nullptr;
  int soundStream = -1;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ended = false;
  std::string url;
  AVIOContext* io = nullptr;

  ~Media() {
    avcodec_free_context(&video);
    avcodec_free_context(&sound);
    // A format given its own reader closes without it.
    avformat_close_input(&format);
    // Closed after the format, which reads through it until then.
    avio_closep(&io);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }

  std::string open(const std::string& name) {
    // The name is a file's, whatever it looks like ("http:..." included).
    url = name == "-" ? "pipe:0" : "file:" + name;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file,pipe", 0);
    int result = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
    // avio_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not the open succeeded.
    av_dict_free(&options);
    if (result < 0) return ffmpegError(result);
    format = avformat_alloc_context();
    if (!format) return "out of memory";
    format->pb = io;
    // With this flag the format leaves its reader open when it closes, so the reader stays with
    // Media and is closed once, in the destructor.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the input itself is read: a playlist, a concat script or another
    // crafted file must not make the program open network addresses or other
    // local files.
    format->opaque = this;
    format->io_open = openOnlyTheInput;
    const AVInputFormat* detected = nullptr;
    // Probing comes before avformat_open_input so that the format's name can be checked before its
    // demuxer runs. The probed bytes are put back into the reader's buffer, so this works on a
    // pipe too.
    result = av_probe_input_buffer2(io, &detected, url.c_str(), nullptr, 0, 0);
    if (result < 0) return ffmpegError(result);
    for (const char* opener : {"concat", "hls", "dash", "imf", "image2", "ffmetadata"}) {
      if (std::strcmp(detected->name, opener) == 0) {
        return std::string("is a list of other files (") + detected->name + "), which is not read";
      }
    }
    // On failure this frees the format and sets the pointer to null, which the destructor accepts.
    result = avformat_open_input(&format, url.c_str(), detected, nullptr);
    if (result < 0) return ffmpegError(result);
    result = avformat_find_stream_info(format, nullptr);
    if (result < 0) return ffmpegError(result);
    return std::string();
  }

  // FFmpeg calls this whenever a demuxer wants to open something itself. Only the exact text kept
  // in url passes; anything else gets EPERM. The options are copied, so that setting the protocol
  // list leaves the caller's dictionary as it was.
  static int openOnlyTheInput(AVFormatContext* format, AVIOContext** io, const char* url, int flags,
                              AVDictionary** options) {
    const Media* media = static_cast<const Media*>(format->opaque);
    if (!media || media->url != url) return AVERROR(EPERM);
    AVDictionary* own = nullptr;
    if (options) av_dict_copy(&own, *options, 0);
    av_dict_set(&own, "protocol_whitelist", "file,pipe", 0);
    const int opened = avio_open2(io, url, flags, &format->interrupt_callback, &own);
    av_dict_free(&own);
    return opened;
  }

  // The context is a reference to a field of Media, so a decoder that is allocated but fails to
  // open is still freed by the destructor. Returns an empty text on success.
  static std::string openDecoder(AVFormatContext* format, int stream, AVCodecContext*& context) {
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return "no decoder for its " + std::string(avcodec_get_name(parameters->codec_id)) + " stream";
    context = avcodec_alloc_context3(codec);
    // Decoding takes every core there is; a whole frame at a time, so that
    // frames come out as soon as each is complete.
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    int result = avcodec_parameters_to_context(context, parameters);
    if (result >= 0) result = avcodec_open2(context, codec, nullptr);
    return result < 0 ? ffmpegError(result) : std::string();
  }

  // Reads one packet and hands every frame it decodes to `onVideo` or
  // `onSound`; at the end of the input, drains the decoders. False once
  // nothing more will come.
  template <typename OnVideo, typename OnSound>
  bool pump(OnVideo onVideo, OnSound onSound) {
    if (ended) return false;
    // Takes frames until the decoder reports that it needs more input, has ended or has failed.
    // All frames pass through the one shared AVFrame, which is emptied after each callback, so a
    // callback that keeps a picture must take its own reference.
    auto drain = [&](AVCodecContext* decoder, auto& onFrame) {
      while (avcodec_receive_frame(decoder, frame) >= 0) {
        onFrame(format->streams[decoder == video ? videoStream : soundStream], frame);
        av_frame_unref(frame);
      }
    };
    const int read = av_read_frame(format, packet);
    if (read < 0) {
      // The end, or an input cut short: what was decoded stands.
      for (AVCodecContext* decoder : {video, sound}) {
        if (!decoder) continue;
        // An empty packet tells the decoder that no more input follows, and it then gives up the
        // frames it held back for reordering or threading.
        avcodec_send_packet(decoder, nullptr);
        decoder == video ? drain(decoder, onVideo) : drain(decoder, onSound);
      }
      // This call still returns true, because draining may have queued frames; the next call
      // returns false.
      ended = true;
      return true;
    }
    if (packet->stream_index == videoStream && video) {
      if (avcodec_send_packet(video, packet) >= 0) drain(video, onVideo);
    } else if (packet->stream_index == soundStream && sound) {
      if (avcodec_send_packet(sound, packet) >= 0) drain(sound, onSound);
    }
    // Packets of other streams, and those a decoder refuses, are dropped here and reading goes on.
    av_packet_unref(packet);
    return true;
  }
};

// Scales and converts decoded pictures into 320-pixel RGB 5:5:5 rows.
struct MediaInput::Scaler {
  SwsContext* context = nullptr;
  // What the context was made for. fit() makes a new one when any of these changes, for instance
  // when the picture size changes in mid-stream.
  int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1;
  int scaledWidth = 0, scaledHeight = 0;
  std::vector<uint8_t> scaled;  // for cropping and padding

  ~Scaler() { sws_freeContext(context); }

  // Fits `picture`, shown with `aspect` (width over height), into rows 0 to
  // height - 1 of `frame`.
  void fit(const AVFrame* picture, double aspect, Fit mode, int height, SourceFrame& frame) {
    const int format = picture->format;
    if (format == AV_PIX_FMT_RGB555LE && picture->width == kRowPixels && picture->height == height &&
        mode == Fit::kAspect) {
      // Already what is wanted: copied as it stands, byte for byte.
      for (int y = 0; y < height; ++y)
        std::memcpy(frame.rows[y].data(), picture->data[0] + y * picture->linesize[0], kSourceRowBytes);
      return;
    }
    int width = kRowPixels, tall = height;
    if (mode == Fit::kCrop || mode == Fit::kPad) {
      // Covering 320 by height (crop), or fitting inside it (pad).
      const double wanted = static_cast<double>(kRowPixels) / height;
      const bool wider = aspect > wanted;
      // At height 216 the wanted ratio is 320 / 216, about 1.48. A 16:9 picture (1.78) is wider,
      // so cropping scales it to 384 by 216 and cuts the sides, while padding scales it to 320 by
      // 180 and leaves bars above and below. For a narrower picture the two branches change
      // places.
      if ((mode == Fit::kCrop) == wider) {
        tall = height;
        width = std::max(2, static_cast<int>(std::lround(height * aspect)));
      } else {
        width = kRowPixels;
        tall = std::max(2, static_cast<int>(std::lround(kRowPixels / aspect)));
      }
    }
    if (!context || picture->width != sourceWidth || picture->height != sourceHeight || format != sourceFormat ||
        width != scaledWidth || tall != scaledHeight) {
      sws_freeContext(context);
      context = sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(format), width, tall,
                               AV_PIX_FMT_RGB555LE, SWS_LANCZOS, nullptr, nullptr, nullptr);
      sourceWidth = picture->width;
      sourceHeight = picture->height;
      sourceFormat = format;
      scaledWidth = width;
      scaledHeight = tall;
      scaled.assign(static_cast<size_t>(width) * 2 * tall, 0);
    }
    if (!context) return;
    if (mode == Fit::kAspect) {
      // Scales straight into the frame as one block, which relies on its rows lying back to back,
      // kSourceRowBytes apart.
      uint8_t* planes[4] = {frame.rows[0].data(), nullptr, nullptr, nullptr};
      int strides[4] = {kSourceRowBytes, 0, 0, 0};
      sws_scale(context, picture->data, picture->linesize, 0, picture->height, planes, strides);
      return;
    }
    uint8_t* planes[4] = {scaled.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 2, 0, 0, 0};
    sws_scale(context, picture->data, picture->linesize, 0, picture->height, planes, strides);
    // Zero is black in RGB 5:5:5. These bytes stay visible as the bars when padding; when
    // cropping, the copy below covers them all.
    for (int y = 0; y < height; ++y) std::memset(frame.rows[y].data(), 0, kSourceRowBytes);
    // The middle of what was scaled, or what was scaled in the middle.
    const int fromX = std::max(0, (width - kRowPixels) / 2), fromY = std::max(0, (tall - height) / 2);
    // On each axis at most one of the two offsets is above zero. Cropping 384 by 216 reads from
    // column 32; padding 320 by 180 writes from row 18.
    const int toX = std::max(0, (kRowPixels - width) / 2), toY = std::max(0, (height - tall) / 2);
    const int copyWidth = std::min(width, kRowPixels), copyHeight = std::min(tall, height);
    for (int y = 0; y < copyHeight; ++y) {
      std::memcpy(frame.rows[toY + y].data() + 2 * toX,
                  scaled.data() + (static_cast<size_t>(fromY + y) * width + fromX) * 2,
                  static_cast<size_t>(copyWidth) * 2);
    }
  }
};

MediaInput::MediaInput() = default;

// The queue holds plain AVFrame pointers, so each picture is released by hand before the deque
// goes away.
MediaInput::~MediaInput() {
  while (!pictures_.empty()) dropFrontPicture();
  swr_free(&resampler_);
}

// Picture has no destructor that frees its AVFrame, so popping without this would leak it. Once a
// picture has been scaled the pointer is null, and freeing it does nothing.
void MediaInput::dropFrontPicture() {
  av_frame_free(&pictures_.front().decoded);
  pictures_.pop_front();
}

std::string MediaInput::open(const std::string& name, const std::string& soundName) {
  // The libraries' own warnings are not the user's concern; failures are
  // reported here, in one line.
  av_log_set_level(AV_LOG_FATAL);
  video_ = std::make_unique<Media>();
  std::string error = video_->open(name);
  if (!error.empty()) return error;
  AVFormatContext* format = video_->format;
  video_->videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video_->videoStream < 0) return "holds no video stream";
  error = Media::openDecoder(format, video_->videoStream, video_->video);
  if (!error.empty()) return error;
  if (!soundName.empty()) {
    separateSound_ = std::make_unique<Media>();
    error = separateSound_->open(soundName);
    if (!error.empty()) return soundName + ": " + error;
    sound_ = separateSound_.get();
  } else {
    // sound_ only borrows: it points at the video's own Media or at the separate one, and the
    // unique_ptrs keep ownership.
    sound_ = video_.get();
  }
  for (unsigned i = 0; i < sound_->format->nb_streams; ++i) {
    if (sound_->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      sound_->soundStream = static_cast<int>(i);
      break;
    }
  }
  // A video without sound is accepted, and nextFrame() then hands out silence. A sound file given
  // by name must hold a sound stream.
  if (sound_->soundStream >= 0) {
    error = Media::openDecoder(sound_->format, sound_->soundStream, sound_->sound);
    if (!error.empty()) return error;
  } else if (!soundName.empty()) {
    return soundName + ": holds no sound stream";
  }
  return std::string();
}

double MediaInput::frameRate() const {
  const AVStream* stream = video_->format->streams[video_->videoStream];
  // The rate the timestamps are laid out on; a variable-rate source's
  // average is lower than the rate it was made at. A base rate of more than
  // a picture's worth (a time base taken for a rate) is no frame rate.
  const double base = stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0 ? av_q2d(stream->r_frame_rate) : 0;
  // A base of 90000, for example, is passed over in favour of the average rate.
  if (base > 0 && base <= 120) return base;
  const double average =
      stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? av_q2d(stream->avg_frame_rate) : 0;
  return average;
}

double MediaInput::duration() const {
  // FFmpeg counts the duration in microseconds; its mark for an unknown one is negative and so
  // gives 0.
  return video_->format->duration > 0 ? static_cast<double>(video_->format->duration) / AV_TIME_BASE : 0;
}

int MediaInput::pictureHeight(const PictureOptions& options) const {
  // An odd height is rounded down: 181 gives 180.
  if (options.height > 0) return std::min(kMaxHeight, options.height & ~1);
  if (options.fit != Fit::kAspect) return kMaxHeight;
  const AVCodecParameters* p = video_->format->streams[video_->videoStream]->codecpar;
  AVRational sar = av_guess_sample_aspect_ratio(video_->format, video_->format->streams[video_->videoStream], nullptr);
  const double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
  if (p->width <= 0 || p->height <= 0) return kMaxHeight;
  // The height is halved, rounded and doubled to keep it even. 1920 by 1080 with square pixels
  // gives 180. 720 by 576 with 16:15 pixels is shown 768 wide, which gives 240 and is clamped to
  // kMaxHeight.
  const double height = kRowPixels * p->height / (p->width * pixelAspect);
  return std::clamp(static_cast<int>(std::lround(height / 2)) * 2, 2, kMaxHeight);
}

// Needs a successful open(), and must come before the first nextFrame(), which uses the scaler and
// the height set here. The frame counter and the queues are not reset.
std::string MediaInput::start(const PictureOptions& options, const SoundOptions& sound, int fps, double startSeconds) {
  picture_ = options;
  soundOptions_ = sound;
  height_ = pictureHeight(options);
  fps_ = fps;
  start_ = std::max(0.0, startSeconds);
  soundSkipLeft_ = sound.skipBytes;
  scaler_ = std::make_unique<Scaler>();
  if (start_ > 0) {
    const int64_t at = static_cast<int64_t>(start_ * AV_TIME_BASE);
    for (Media* media : {video_.get(), separateSound_.get()}) {
      if (!media) continue;
      // Stream -1 makes the time count in AV_TIME_BASE units. Seeking backward lands on a point at
      // or before the time asked for, from which decoding can begin; nextFrame() drops the
      // pictures that come too early.
      const int sought = av_seek_frame(media->format, -1, at, AVSEEK_FLAG_BACKWARD);
      if (sought < 0) return "cannot start at " + std::to_string(start_) + " s: " + ffmpegError(sought);
      if (media->video) avcodec_flush_buffers(media->video);
      if (media->sound) avcodec_flush_buffers(media->sound);
    }
  }
  return std::string();
}

// One read may yield pictures, sound or neither. With a separate sound file, the video's Media has
// no sound decoder and the sound's has no video decoder, so each feeds one queue.
bool MediaInput::pump(Media& media) {
  return media.pump([this](AVStream* stream, AVFrame* decoded) { takePicture(stream, decoded); },
                    [this](AVStream* stream, AVFrame* decoded) { takeSound(stream, decoded); });
}

void MediaInput::takePicture(AVStream* stream, AVFrame* decoded) {
  const int64_t pts = decoded->best_effort_timestamp;
  const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const double step = frameRate() > 0 ? 1 / frameRate() : 1.0 / 25;
  // Times count from the stream's own start: with a 1/90000 time base, a timestamp of 93600 and a
  // start of 90000 give 0.04 s. A picture without a timestamp is placed one step after the last
  // one queued, or at 0 if none is waiting.
  const double time = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - origin) * av_q2d(stream->time_base)
                                            : (pictures_.empty() ? 0 : pictures_.back().time + step);
  const AVRational sar = av_guess_sample_aspect_ratio(video_->format, stream, decoded);
  const double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
  // The clone is a new reference to the same picture data, needed because pump() empties its frame
  // after this call.
  Picture picture{time, decoded->width * pixelAspect / std::max(1, decoded->height), av_frame_clone(decoded), nullptr};
  // The end of the latest picture tells nextFrame() how long the last one may stay on show.
  // Without a duration of its own, a picture counts for one step.
  const double shown =
      decoded->pkt_duration > 0 ? static_cast<double>(decoded->pkt_duration) * av_q2d(stream->time_base) : step;
  lastPictureEnd_ = std::max(lastPictureEnd_, time + shown);
  pictures_.push_back(std::move(picture));
}

void MediaInput::takeSound(AVStream* stream, AVFrame* decoded) {
  if (soundOptions_.none) return;
  const int channels = soundOptions_.channels;
  const int rate = soundOptions_.rate;
  // Done once, for the first sound frame. A skip given in bytes takes the place of this alignment,
  // and the sound then starts from whatever sample comes first.
  if (!soundAligned_ && soundOptions_.skipBytes == 0) {
    // The sound starts where the picture's clock says: late sound is
    // preceded by silence, early sound cut.
    const int64_t origin = video_->format->streams[video_->videoStream]->start_time;
    // The video's start time is subtracted only when the sound comes from the same input; a
    // separate file has a clock of its own, counted from 0.
    const double soundOrigin = origin != AV_NOPTS_VALUE && sound_ == video_.get()
                                   ? origin * av_q2d(video_->format->streams[video_->videoStream]->time_base)
                                   : 0;
    const double time = decoded->best_effort_timestamp != AV_NOPTS_VALUE
                            ? decoded->best_effort_timestamp * av_q2d(stream->time_base) - soundOrigin
                            : 0;
    // At 11025 samples a second, sound that begins 0.2 s late gets 2205 samples of silence in
    // front. Sound that begins 0.2 s early loses 2205 samples, which in stereo is 4410 bytes.
    const int64_t offset = std::llround((time - start_) * rate);
    if (offset > 0) soundQueue_.insert(soundQueue_.end(), static_cast<size_t>(offset) * channels, kUnsignedSilence);
    if (offset < 0) soundSkipLeft_ = -offset * channels;
  }
  soundAligned_ = true;
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  if (decoded->format == AV_SAMPLE_FMT_U8 && decoded->sample_rate == rate &&
      decoded->ch_layout.nb_channels == channels) {
    // Already what is wanted: taken as it stands, byte for byte.
    bytes = decoded->data[0];
    count = static_cast<size_t>(decoded->nb_samples) * channels;
  } else {
    // Made for the first frame that needs converting and then kept, because it holds back samples
    // that belong with the following frame. If it cannot be set up it is freed and null again, so
    // the next frame tries anew.
    if (!resampler_) {
      AVChannelLayout layout;
      av_channel_layout_default(&layout, channels);
      if (swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_U8, rate, &decoded->ch_layout,
                              static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        return;
      }
    }
    // An upper bound that includes samples held back from earlier frames; the number really made
    // is known after the conversion.
    const int room = swr_get_out_samples(resampler_, decoded->nb_samples);
    resampled_.resize(static_cast<size_t>(std::max(room, 0)) * channels);
    uint8_t* out = resampled_.data();
    const int made =
        swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
    // Zero means the resampler kept all the input for later; a negative result drops this frame's
    // sound.
    if (made <= 0) return;
    bytes = resampled_.data();
    count = static_cast<size_t>(made) * channels;
  }
  // A skip may span several frames. With 1500 bytes to drop and 1024 in this frame, all 1024 go,
  // and the next frame starts at its byte 476.
  const size_t skipped = static_cast<size_t>(std::min<int64_t>(soundSkipLeft_, static_cast<int64_t>(count)));
  soundSkipLeft_ -= static_cast<int64_t>(skipped);
  soundQueue_.insert(soundQueue_.end(), bytes + skipped, bytes + count);
}

bool MediaInput::nextFrame(SourceFrame& frame, int samples, std::vector<uint8_t>& sound) {
  // Worked out from the frame number rather than added up, so rounding errors do not pile up. With
  // pictures 0.04 s apart and 10 frames a second, frame 1 falls at 0.1 s: pumping goes on until
  // the picture at 0.12 arrives, and the one at 0.08 is shown.
  const double time = start_ + static_cast<double>(frameNumber_) / fps_;
  // The picture for a time is the last that starts at or before it: known
  // once one that starts after it has come, or the video has ended.
  while (!video_->ended && (pictures_.empty() || pictures_.back().time <= time)) pump(*video_);
  while (pictures_.size() >= 2 && pictures_[1].time <= time) dropFrontPicture();
  // The loop above stops with an empty queue only at the end of the video, so here no picture is
  // left to show. For the very first frame that counts as a failure, not as the end.
  if (pictures_.empty()) {
    if (frameNumber_ == 0) error_ = "holds no picture";
    return false;
  }
  // The last picture is shown until its own end. If it starts at 2.0 s and lasts 0.5 s, a frame
  // time of 2.4 still gets it and 2.5 ends the video.
  if (video_->ended && pictures_.size() == 1 && time >= lastPictureEnd_) return false;
  Picture& shown = pictures_.front();
  // Each picture is scaled once, the first time it is shown, and its decoded form is released at
  // once. When it is repeated for later frame times, its finished rows are copied again.
  if (!shown.rows) {
    shown.rows = std::make_unique<SourceFrame>();
    scaler_->fit(shown.decoded, shown.aspect, picture_.fit, height_, *shown.rows);
    av_frame_free(&shown.decoded);
  }
  for (int y = 0; y < height_; ++y) frame.rows[y] = shown.rows->rows[y];

  const size_t wanted = static_cast<size_t>(samples) * soundOptions_.channels;
  // Reading on for sound may queue more pictures when both share one input; they wait for their
  // time. With no sound wanted or none present, nothing is read and the block below is all
  // silence.
  if (!soundOptions_.none && sound_->sound) {
    while (!sound_->ended && soundQueue_.size() - soundRead_ < wanted) pump(*sound_);
  }
  // Capping at what is queued keeps soundRead_ from passing the end of soundQueue_; the resize
  // below fills any shortfall with silence.
  const size_t taken = std::min(wanted, soundQueue_.size() - soundRead_);
  sound.assign(soundQueue_.begin() + static_cast<std::ptrdiff_t>(soundRead_),
               soundQueue_.begin() + static_cast<std::ptrdiff_t>(soundRead_ + taken));
  sound.resize(wanted, kUnsignedSilence);
  soundRead_ += taken;
  // Erasing moves all the bytes behind, so used sound is left until it exceeds 1048576 bytes,
  // about 95 s of mono at 11025 samples a second. soundRead_ must go back to 0 with it, as it is
  // an index into the queue.
  if (soundRead_ > (1 << 20)) {
    soundQueue_.erase(soundQueue_.begin(), soundQueue_.begin() + static_cast<std::ptrdiff_t>(soundRead_));
    soundRead_ = 0;
  }
  ++frameNumber_;
  return true;
}
