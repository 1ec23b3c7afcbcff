#include "media/SubtitlePictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

#include "media/MediaFile.h"

namespace {

constexpr int64_t kNsPerMs = 1000000;
// How far before the start a seek goes, for the subtitle shown then: a
// line of dialogue stays up for seconds.
constexpr int64_t kLookBackNs = int64_t{30} * 1000000000;

// A canvas of `width` by `height` with the bitmaps of `subtitle` drawn on
// it, each pixel its palette's colour; null when memory ran out.
AVFrame* canvasOf(const AVSubtitle& subtitle, int width, int height) {
  AVFrame* canvas = av_frame_alloc();
  if (!canvas) return nullptr;
  canvas->format = AV_PIX_FMT_RGBA;
  canvas->width = width;
  canvas->height = height;
  if (av_frame_get_buffer(canvas, 0) < 0) {
    av_frame_free(&canvas);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) std::memset(canvas->data[0] + y * canvas->linesize[0], 0, size_t{4} * width);
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect* rect = subtitle.rects[i];
    if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
    // The palette's entries are 0xAARRGGBB in the machine's order.
    const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
    for (int y = std::max(0, -rect->y); y < rect->h && rect->y + y < height; ++y) {
      const uint8_t* indices = rect->data[0] + static_cast<ptrdiff_t>(y) * rect->linesize[0];
      uint8_t* out = canvas->data[0] + static_cast<ptrdiff_t>(rect->y + y) * canvas->linesize[0];
      for (int x = std::max(0, -rect->x); x < rect->w && rect->x + x < width; ++x) {
        const uint8_t index = indices[x];
        const uint32_t argb = index < rect->nb_colors ? palette[index] : 0;
        uint8_t* pixel = out + 4 * (rect->x + x);
        pixel[0] = static_cast<uint8_t>(argb >> 16);
        pixel[1] = static_cast<uint8_t>(argb >> 8);
        pixel[2] = static_cast<uint8_t>(argb);
        pixel[3] = static_cast<uint8_t>(argb >> 24);
      }
    }
  }
  return canvas;
}

}  // namespace

SubtitlePictures::SubtitlePictures() = default;

SubtitlePictures::~SubtitlePictures() {
  for (Shown& shown : shown_) av_frame_free(&shown.canvas);
  avcodec_free_context(&decoder_);
}

Status SubtitlePictures::open(const std::string& path, int n, int64_t fromNs, int videoWidth, int videoHeight) {
  videoWidth_ = videoWidth;
  videoHeight_ = videoHeight;
  file_ = std::make_unique<MediaFile>();
  if (Status opened = file_->open(path); !opened.ok()) return opened;
  AVFormatContext* format = file_->format;
  for (unsigned i = 0, count = 0; i < format->nb_streams && stream_ < 0; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && count++ == static_cast<unsigned>(n)) {
      stream_ = static_cast<int>(i);
    }
  }
  if (stream_ < 0) return Status::failure("has no subtitle stream " + std::to_string(n));
  file_->readOnly(stream_);
  const AVStream* stream = format->streams[stream_];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return Status::failure("its subtitles need a decoder FFmpeg's libraries do not have");
  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_) return Status::outOfMemory();
  int result = avcodec_parameters_to_context(decoder_, stream->codecpar);
  // The decoder gives its times in AV_TIME_BASE from the stream's.
  decoder_->pkt_timebase = stream->time_base;
  if (result >= 0) result = avcodec_open2(decoder_, codec, nullptr);
  if (result < 0) return ffmpegStatus(result);
  if (fromNs > kLookBackNs) {
    // Where it cannot seek, it reads from the start.
    av_seek_frame(format, -1, av_rescale(fromNs - kLookBackNs, AV_TIME_BASE, 1000000000), AVSEEK_FLAG_BACKWARD);
  }
  return Status();
}

Status SubtitlePictures::readOne() {
  AVFormatContext* format = file_->format;
  AVPacket* packet = file_->packet;
  for (;;) {
    const int read = av_read_frame(format, packet);
    if (read < 0) {
      ended_ = true;
      return read == AVERROR_EOF || read == AVERROR_EXIT ? Status() : ffmpegStatus(read);
    }
    if (packet->stream_index != stream_) {
      av_packet_unref(packet);
      continue;
    }
    const AVRational base = format->streams[stream_]->time_base;
    const int64_t packetNs = packet->pts != AV_NOPTS_VALUE ? av_rescale_q(packet->pts, base, {1, 1000000000}) : 0;
    const int64_t packetLastsNs = packet->duration > 0 ? av_rescale_q(packet->duration, base, {1, 1000000000}) : 0;
    AVSubtitle subtitle{};
    int got = 0;
    const int decoded = avcodec_decode_subtitle2(decoder_, &subtitle, &got, packet);
    av_packet_unref(packet);
    if (decoded < 0 || !got) continue;  // damaged, or part of one still to come
    Shown shown;
    const int64_t startNs = subtitle.pts != AV_NOPTS_VALUE ? subtitle.pts * 1000 : packetNs;
    shown.fromNs = startNs + int64_t{subtitle.start_display_time} * kNsPerMs;
    // It ends where the decoder says (a DVD's stop, a DVB page's time-out)
    // or the container does (Matroska's block duration), whichever comes
    // first; else with the next one, which may only clear the screen.
    shown.toNs = INT64_MAX;
    if (subtitle.end_display_time > subtitle.start_display_time && subtitle.end_display_time != UINT32_MAX) {
      shown.toNs = startNs + int64_t{subtitle.end_display_time} * kNsPerMs;
    }
    if (packetLastsNs > 0) shown.toNs = std::min(shown.toNs, packetNs + packetLastsNs);
    if (subtitle.num_rects > 0) {
      const int width = decoder_->width > 0 ? decoder_->width : videoWidth_;
      const int height = decoder_->height > 0 ? decoder_->height : videoHeight_;
      shown.canvas = canvasOf(subtitle, width, height);
      if (!shown.canvas) {
        avsubtitle_free(&subtitle);
        return Status::outOfMemory();
      }
    }
    avsubtitle_free(&subtitle);
    shown_.push_back(shown);
    return Status();
  }
}

Status SubtitlePictures::at(int64_t timeNs, const AVFrame*& canvas) {
  canvas = nullptr;
  // Read on until one is known to come after the time, which ends the one
  // before it.
  while (!ended_ && (shown_.empty() || shown_.back().fromNs <= timeNs)) {
    if (Status read = readOne(); !read.ok()) return read;
  }
  while (shown_.size() >= 2 && shown_[1].fromNs <= timeNs) {
    av_frame_free(&shown_.front().canvas);
    shown_.pop_front();
  }
  if (shown_.empty()) return Status();
  const Shown& front = shown_.front();
  if (front.fromNs <= timeNs && timeNs < front.toNs) canvas = front.canvas;
  return Status();
}
