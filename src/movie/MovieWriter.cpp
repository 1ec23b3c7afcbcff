#include "movie/MovieWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/ErrorText.h"
#include "core/FailedAllocations.h"
#include "core/Records.h"
#include "core/UsableCpus.h"
#include "media/FilterChain.h"
#include "media/MediaFile.h"
#include "movie/MoviePalette.h"
#include "movie/RgbFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

// The pictures' graph: the frames go in at `source` (and the palette, when
// there is one, at `palette`) and come out scaled at `sink`.
struct MovieWriter::Graph {
  // The graph owns its filter contexts and frees them with itself, so the three pointers below
  // must not be freed on their own.
  ~Graph() { avfilter_graph_free(&graph); }
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* palette = nullptr;
  AVFilterContext* sink = nullptr;
};

namespace {

std::string rational(int64_t num, int64_t den) { return std::to_string(num) + "/" + std::to_string(den); }

// Opens `context`'s encoder with `options` ("key=value:key=value").
int openEncoder(AVCodecContext* context, const std::string& options) {
  AVDictionary* settings = nullptr;
  int result = options.empty() ? 0 : av_dict_parse_string(&settings, options.c_str(), "=", ":", 0);
  if (result >= 0) result = avcodec_open2(context, context->codec, &settings);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
  // not the encoder opened.
  av_dict_free(&settings);
  return result;
}

}  // namespace

MovieWriter::MovieWriter() = default;

MovieWriter::~MovieWriter() { discard(); }

// Runs from the destructor, from failed() and at the end of finish(), so it must cope with members
// already freed or not yet made: FFmpeg's free functions used here accept null and set the pointer
// back to null. The streams belong to the muxer, so videoStream_ and soundStream_ dangle
// afterwards.
void MovieWriter::discard() {
  pictures_.reset();
  freeFilterChain(sounds_);
  avcodec_free_context(&video_);
  avcodec_free_context(&sound_);
  if (muxer_) {
    // avformat_free_context does not close the file, so that has to come first.
    avio_closep(&muxer_->pb);
    avformat_free_context(muxer_);
    muxer_ = nullptr;
  }
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  (void)output_.finish(false);
}

Status MovieWriter::failed(const std::string& what, int code) {
  if (code != AVERROR_EOF && memoryRanOut()) code = AVERROR(ENOMEM);
  discard();
  return ffmpegStatus(code).prefixed(what);
}

Status MovieWriter::failed(const std::string& what, const Status& failure) {
  if (!failure.isOutOfMemory() && memoryRanOut()) return failed(what, AVERROR(ENOMEM));
  discard();
  return failure.prefixed(what);
}

bool MovieWriter::memoryRanOut() const {
  // An encoder short of memory may say something else: x264 (its threads
  // and look-ahead) "Generic error in an external library" or "Resource
  // temporarily unavailable", libvpx "Invalid argument".
  return failedAllocations() != failedAllocationsAtOpen_ ||
         !roomForPictures(kRowPixels * scale_, source_.height * scale_);
}

Status MovieWriter::open(const std::string& path, const MovieKind& kind, const MovieSource& source, int scale,
                         const MoviePalette* palette) {
  failedAllocationsAtOpen_ = failedAllocations();
  kind_ = kind;
  source_ = source;
  scale_ = scale;
  path_ = path;
  const auto needsAFile = [&] {
    return Status::refused(
        (path == "-" ? std::string("standard output is a stream") : path + ": is a FIFO or a device") + ", and " +
        kind.words + " needs a file it can go back in; of the movies, " + kStreamingMovies + " stream");
  };
  // Refused before the output is opened, which for a FIFO waits for its
  // reader; and again should a FIFO have taken the name meanwhile.
  if (!movieStreams(kind) && WholeOutput::wouldStream(path, WholeOutput::Link::kFollow)) return needsAFile();
  if (Status opened = output_.open(path, WholeOutput::Link::kFollow); !opened.ok()) return opened.prefixed(path);
  if (output_.streams() && !movieStreams(kind)) {
    (void)output_.finish(false);
    return needsAFile();
  }

  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return failed(path, AVERROR(ENOMEM));
  silenceFfmpegLog();
  // "file:" keeps a name with a colon in it from being taken for a protocol;
  // the muxer reopens it by name to move an MP4's index to the front. A
  // stream is written through its descriptor, which the muxer cannot seek.
  const std::string url = output_.streams() ? "pipe:" + std::to_string(output_.fd()) : "file:" + output_.writtenPath();
  int result = avformat_alloc_output_context2(&muxer_, nullptr, kind.muxer.c_str(), url.c_str());
  if (result < 0) return failed(path, result);
  if (Status status = openVideo(palette); !status.ok()) return status;
  if (source.channels > 0 && !kind.soundEncoder.empty()) {
    if (Status status = openSound(); !status.ok()) return status;
  }
  result = avio_open(&muxer_->pb, url.c_str(), AVIO_FLAG_WRITE);
  AVDictionary* settings = nullptr;
  // An MP4 or QuickTime movie that a browser plays while it loads.
  if (kind.muxer == "mp4" || kind.muxer == "mov") av_dict_set(&settings, "movflags", "+faststart", 0);
  // How often an animation plays. A GIF counts the plays after the first
  // (-1: none, no loop at all), a WebP and an APNG all of them; 0 is for
  // ever in each.
  if (kind.muxer == "gif") {
    const int repeats = kind.plays == 0 ? 0 : kind.plays == 1 ? -1 : kind.plays - 1;
    av_dict_set_int(&settings, "loop", repeats, 0);
  }
  if (kind.muxer == "webp") av_dict_set_int(&settings, "loop", kind.plays, 0);
  if (kind.muxer == "apng") av_dict_set_int(&settings, "plays", kind.plays, 0);
  if (result >= 0) result = avformat_write_header(muxer_, &settings);
  av_dict_free(&settings);
  if (result < 0) return failed(path, result);
  return Status();
}

Status MovieWriter::openVideo(const MoviePalette* palette) {
  const AVCodec* codec = avcodec_find_encoder_by_name(kind_.videoEncoder.c_str());
  video_ = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!video_) return failed(path_, AVERROR_ENCODER_NOT_FOUND);
  const AVPixelFormat format = av_get_pix_fmt(kind_.pixelFormat.c_str());
  const bool subsampled = kind_.pixelFormat == "yuv420p";
  int width = kRowPixels * scale_, height = source_.height * scale_;
  // Half-size colour needs even sizes: a row of black makes the height even.
  if (subsampled) height += height % 2;
  video_->width = width;
  video_->height = height;
  video_->pix_fmt = format;
  video_->sample_aspect_ratio = AVRational{1, 1};
  // An encoder that counts the processors itself (x264) starts at 0 threads;
  // the others (libvpx's tiles and rows, FFV1's slices) are held to one
  // unless told how many they may use.
  if (video_->thread_count != 0) video_->thread_count = usableCpus();
  const AVRational frameLength{static_cast<int>(source_.frameTicks), static_cast<int>(source_.ticksPerSecond)};
  video_->time_base = kind_.tickRate > 0 ? AVRational{1, kind_.tickRate} : frameLength;
  video_->framerate = av_inv_q(frameLength);
  if (subsampled) {
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
  }
  if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int result = openEncoder(video_, kind_.videoOptions);
  if (result < 0) return failed(path_ + ": " + kind_.videoEncoder, result);
  videoStream_ = avformat_new_stream(muxer_, nullptr);
  if (!videoStream_) return failed(path_, AVERROR(ENOMEM));
  videoStream_->time_base = video_->time_base;
  videoStream_->avg_frame_rate = video_->framerate;
  result = avcodec_parameters_from_context(videoStream_->codecpar, video_);
  if (result < 0) return failed(path_, result);
  return openPictureFilters(palette);
}

Status MovieWriter::openPictureFilters(const MoviePalette* palette) {
  const bool subsampled = kind_.pixelFormat == "yuv420p";
  pictures_ = std::make_unique<Graph>();
  Graph& g = *pictures_;
  g.graph = avfilter_graph_alloc();
  if (!g.graph) return failed(path_, AVERROR(ENOMEM));
  const std::string size = std::to_string(kRowPixels) + "x" + std::to_string(source_.height);
  const std::string in = "video_size=" + size + ":pix_fmt=rgb24:pixel_aspect=1/1:time_base=" +
                         rational(source_.frameTicks, source_.ticksPerSecond);
  int result =
      avfilter_graph_create_filter(&g.source, avfilter_get_by_name("buffer"), "in", in.c_str(), nullptr, g.graph);
  if (result >= 0) {
    result =
        avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, g.graph);
  }
  std::string description = "[in]scale=" + std::to_string(kRowPixels * scale_) + ":" +
                            std::to_string(source_.height * scale_) + ":flags=neighbor";
  // A movie's colour says BT.709 (openVideo()); a WebP picture says
  // nothing, and its decoders take BT.601.
  const char* matrix = kind_.muxer == "webp" ? "bt601" : "bt709";
  if (subsampled)
    description += std::string(":out_color_matrix=") + matrix + ":out_range=tv,pad=" + std::to_string(video_->width) +
                   ":" + std::to_string(video_->height);
  std::vector<FilterGraphInput> from = {{"in", g.source}};
  if (kind_.palette) {
    const AVFrame* colours = palette ? palette->frame() : nullptr;
    if (!colours) return failed(path_, AVERROR(EINVAL));
    const std::string paletteSource = "video_size=" + std::to_string(colours->width) + "x" +
                                      std::to_string(colours->height) +
                                      ":pix_fmt=" + av_get_pix_fmt_name(static_cast<AVPixelFormat>(colours->format)) +
                                      ":time_base=" + rational(source_.frameTicks, source_.ticksPerSecond);
    if (result >= 0) {
      result = avfilter_graph_create_filter(&g.palette, avfilter_get_by_name("buffer"), "palette",
                                            paletteSource.c_str(), nullptr, g.graph);
    }
    // Ordered dithering keeps a still part of the picture still from frame
    // to frame, and only the part that changed is drawn anew.
    description += "[scaled];[scaled][palette]paletteuse=dither=bayer:bayer_scale=3:diff_mode=rectangle";
    from.push_back({"palette", g.palette});
  } else {
    description += ",format=" + kind_.pixelFormat;
  }
  description += "[out]";
  if (result < 0) return failed(path_ + ": the picture's filters", result);
  if (Status linked = linkFilterGraph(g.graph, description, from, g.sink); !linked.ok()) {
    return failed(path_ + ": the picture's filters", linked);
  }
  if (kind_.palette) {
    // The one palette, then its end: every frame is drawn with it.
    AVFrame* copy = av_frame_clone(palette->frame());
    if (!copy) return failed(path_, AVERROR(ENOMEM));
    copy->pts = 0;
    result = av_buffersrc_add_frame(g.palette, copy);
    av_frame_free(&copy);
    if (result >= 0) result = av_buffersrc_add_frame(g.palette, nullptr);
  }
  if (result < 0) return failed(path_ + ": the picture's filters", result);
  return Status();
}

Status MovieWriter::openSound() {
  const AVCodec* codec = avcodec_find_encoder_by_name(kind_.soundEncoder.c_str());
  sound_ = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!sound_) return failed(path_, AVERROR_ENCODER_NOT_FOUND);
  const int fileRate = static_cast<int>(std::lround(source_.sampleRate));
  const int rate = kind_.soundRate > 0 ? kind_.soundRate : fileRate;
  sound_->sample_rate = rate;
  sound_->sample_fmt = av_get_sample_fmt(kind_.soundFormat.c_str());
  av_channel_layout_default(&sound_->ch_layout, source_.channels);
  sound_->time_base = AVRational{1, rate};
  if (kind_.soundEncoder == "aac") sound_->bit_rate = 96000 * source_.channels;
  if (kind_.soundEncoder == "libopus") sound_->bit_rate = 64000 * source_.channels;
  if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int result = openEncoder(sound_, "");
  if (result < 0) return failed(path_ + ": " + kind_.soundEncoder, result);
  soundStream_ = avformat_new_stream(muxer_, nullptr);
  if (!soundStream_) return failed(path_, AVERROR(ENOMEM));
  soundStream_->time_base = sound_->time_base;
  result = avcodec_parameters_from_context(soundStream_->codecpar, sound_);
  if (result < 0) return failed(path_, result);

  // The file's rate is a fraction of a hertz from a whole number (11013.98
  // Hz for a period of 325): taken as the nearest, the sound ends within 2 ms
  // of the picture after 20 minutes.
  const char* layout = source_.channels == 2 ? "stereo" : "mono";
  const std::string in = "time_base=1/" + std::to_string(fileRate) + ":sample_rate=" + std::to_string(fileRate) +
                         ":sample_fmt=u8:channel_layout=" + layout;
  const std::string chain =
      "aresample=" + std::to_string(rate) + ",aformat=sample_fmts=" + kind_.soundFormat + ":channel_layouts=" + layout;
  if (Status made = makeFilterChain("abuffer", in, "abuffersink", chain, sounds_); !made.ok()) {
    return failed(path_ + ": the sound's filters", made);
  }
  if (sound_->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
    av_buffersink_set_frame_size(sounds_.sink, static_cast<unsigned>(sound_->frame_size));
  }
  return Status();
}

// Each call empties the encoder until it asks for more input (EAGAIN) or has ended (EOF), both of
// which are success. The next frame therefore finds room.
Status MovieWriter::encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
  int result = avcodec_send_frame(encoder, frame);
  while (result >= 0) {
    result = avcodec_receive_packet(encoder, packet_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return Status();
    if (result < 0) break;
    // An encoder may hold frames back, so the packet can belong to an earlier frame than the one
    // just sent; its length is looked up by the packet's own stamp.
    if (encoder == video_ && packet_->duration <= 0) {
      if (auto known = durations_.find(packet_->pts); known != durations_.end()) packet_->duration = known->second;
    }
    if (encoder == video_) durations_.erase(durations_.begin(), durations_.upper_bound(packet_->pts));
    // Writing the header may change a stream's time base, so the stamps are converted: with an
    // encoder at 1/25 and a stream at 1/12800, stamp 3 becomes 1536.
    av_packet_rescale_ts(packet_, encoder->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    // The muxer takes the packet's data and leaves packet_ blank, ready for the next turn.
    result = av_interleaved_write_frame(muxer_, packet_);
  }
  return failed(path_, result);
}

Status MovieWriter::drainPictures() {
  for (;;) {
    int result = av_buffersink_get_frame(pictures_->sink, frame_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return Status();
    if (result < 0) return failed(path_ + ": the picture's filters", result);
    // Frame k starts at k frame lengths, in the encoder's ticks: where those
    // are coarser (a GIF's hundredths), a frame that would start on the tick
    // of the one before is left out, and the frames around it keep their
    // times, so that the whole lasts as long as the file.
    const int64_t k = framesOut_++;
    const AVRational frameLength{static_cast<int>(source_.frameTicks), static_cast<int>(source_.ticksPerSecond)};
    // Frames of 1/150 s on ticks of 1/100 s start at 0, 0.67, 1.33 and 2, which round to 0, 1, 1
    // and 2: the third is left out.
    const int64_t pts = av_rescale_q_rnd(k, frameLength, video_->time_base, AV_ROUND_NEAR_INF);
    const int64_t next = av_rescale_q_rnd(k + 1, frameLength, video_->time_base, AV_ROUND_NEAR_INF);
    if (pts == lastPts_) {
      av_frame_unref(frame_);
      continue;
    }
    lastPts_ = pts;
    frame_->pts = pts;
    // No type is asked for, so the encoder chooses its own key frames.
    frame_->pict_type = AV_PICTURE_TYPE_NONE;
    durations_[pts] = next - pts;
    const Status encoded = encode(video_, videoStream_, frame_);
    // If encode() failed, frame_ is already freed and null, which av_frame_unref accepts.
    av_frame_unref(frame_);
    if (!encoded.ok()) return encoded;
  }
}

Status MovieWriter::drainSound() {
  for (;;) {
    int result = av_buffersink_get_frame(sounds_.sink, frame_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return Status();
    if (result < 0) return failed(path_ + ": the sound's filters", result);
    // The encoder counts one tick a sample at its own rate, so the sink's stamps are brought to
    // that.
    frame_->pts = av_rescale_q(frame_->pts, av_buffersink_get_time_base(sounds_.sink), sound_->time_base);
    const Status encoded = encode(sound_, soundStream_, frame_);
    av_frame_unref(frame_);
    if (!encoded.ok()) return encoded;
  }
}

Status MovieWriter::add(const uint8_t* rgb, const int8_t* left, const int8_t* right, int samples) {
  AVFrame* picture = rgbFrame(rgb, source_.height);
  if (!picture) return failed(path_, AVERROR(ENOMEM));
  // The graph's time base is one frame length, so the stamp is simply the frame's number.
  picture->pts = framesIn_++;
  int result = av_buffersrc_add_frame(pictures_->source, picture);
  // On success the source has taken the picture's data and only the empty frame is freed; on
  // failure this frees both.
  av_frame_free(&picture);
  if (result < 0) return failed(path_ + ": the picture's filters", result);
  if (Status status = drainPictures(); !status.ok()) return status;
  if (!sound_ || samples <= 0) return Status();

  AVFrame* heard = av_frame_alloc();
  if (!heard) return failed(path_, AVERROR(ENOMEM));
  heard->format = AV_SAMPLE_FMT_U8;
  heard->sample_rate = static_cast<int>(std::lround(source_.sampleRate));
  av_channel_layout_default(&heard->ch_layout, source_.channels);
  heard->nb_samples = samples;
  // Stamps count samples at the file's rate, so sound joins without gaps even when the number of
  // samples differs from frame to frame.
  heard->pts = samplesIn_;
  samplesIn_ += samples;
  // The buffer's size comes from the format, layout and sample count, so these are set before it.
  result = av_frame_get_buffer(heard, 0);
  if (result >= 0) {
    // Signed samples centre on 0, unsigned ones on 128.
    uint8_t* out = heard->data[0];
    // Flipping the top bit adds 128: -128 becomes 0, 0 becomes 128 and 127 becomes 255. Stereo
    // goes into one plane as left, right, left, right.
    for (int i = 0; i < samples; ++i) {
      *out++ = static_cast<uint8_t>(left[i] ^ 0x80);
      if (source_.channels == 2) *out++ = static_cast<uint8_t>(right[i] ^ 0x80);
    }
    result = av_buffersrc_add_frame(sounds_.source, heard);
  }
  av_frame_free(&heard);
  if (result < 0) return failed(path_ + ": the sound's filters", result);
  return drainSound();
}

Status MovieWriter::finish() {
  int result = av_buffersrc_add_frame(pictures_->source, nullptr);
  if (result < 0) return failed(path_, result);
  if (Status status = drainPictures(); !status.ok()) return status;
  if (Status status = encode(video_, videoStream_, nullptr); !status.ok()) return status;
  if (sound_) {
    result = av_buffersrc_add_frame(sounds_.source, nullptr);
    if (result < 0) return failed(path_, result);
    if (Status status = drainSound(); !status.ok()) return status;
    if (Status status = encode(sound_, soundStream_, nullptr); !status.ok()) return status;
  }
  result = av_write_trailer(muxer_);
  // What went into a stream; a file is measured once closed, since moving an
  // MP4's index to the front rewrites it.
  const int64_t streamed = avio_tell(muxer_->pb);
  if (result >= 0) result = avio_closep(&muxer_->pb);
  if (result < 0) return failed(path_, result);
  // An encoder or filter that could not allocate may have gone on without
  // what it asked for: such a movie is not put in place.
  if (failedAllocations() != failedAllocationsAtOpen_) return failed(path_, AVERROR(ENOMEM));
  bytes_ = static_cast<uint64_t>(std::max<int64_t>(streamed, 0));
  struct stat written;
  if (!output_.streams() && stat(output_.writtenPath().c_str(), &written) == 0) {
    bytes_ = static_cast<uint64_t>(written.st_size);
  }
  const Status finished = output_.finish(true);
  discard();
  return finished.prefixed(path_);
}
