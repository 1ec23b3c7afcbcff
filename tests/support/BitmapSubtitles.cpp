/*
 * Encodes each cue as a paletted bitmap and muxes the packets into a Matroska file through FFmpeg.
 * One flag, `ok`, carries success through setup, the cue loop and the trailer: once it is false,
 * the later steps are skipped, but control still reaches the shared cleanup. A failure after the
 * file is opened can leave a partial file at the path.
 */
#include "BitmapSubtitles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>

bool writeBitmapSubtitles(const std::string& path, const char* encoderName, int width, int height,
                          const std::vector<BitmapCue>& cues) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  bool ok = encoder != nullptr;
  if (ok) {
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = {1, 1000};
    ok = avcodec_open2(encoder, codec, nullptr) >= 0;
  }
  AVStream* stream = ok ? avformat_new_stream(out, nullptr) : nullptr;
  ok = ok && stream && avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
  // Milliseconds, as in Matroska's own timestamps, so the packets below take cue times unscaled.
  if (ok) stream->time_base = {1, 1000};
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  std::vector<uint8_t> coded(1 << 20);
  AVPacket* packet = av_packet_alloc();
  ok = ok && packet;
  for (const BitmapCue& cue : cues) {
    if (!ok) break;
    // Colour 1 of a palette of transparent, white, black and grey.
    std::vector<uint8_t> pixels(static_cast<size_t>(cue.w) * cue.h, 1);
    uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = cue.x;
    rect.y = cue.y;
    rect.w = cue.w;
    rect.h = cue.h;
    rect.nb_colors = 4;
    rect.data[0] = pixels.data();
    rect.linesize[0] = cue.w;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    rect.linesize[1] = sizeof palette;
    AVSubtitleRect* rects[1] = {&rect};
    AVSubtitle subtitle{};
    // Relative to `pts`, with the start left at 0: a cue from 2500 to 4000 ms gives 1500 here.
    subtitle.end_display_time = static_cast<uint32_t>(cue.toMs - cue.fromMs);
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    // In microseconds, unlike the packet's times: 2500 ms becomes 2500000. Widening first keeps
    // the product from overflowing an int.
    subtitle.pts = int64_t{cue.fromMs} * 1000;
    const int size = avcodec_encode_subtitle(encoder, coded.data(), static_cast<int>(coded.size()), &subtitle);
    if (size <= 0) {
      ok = false;
      break;
    }
    packet->data = coded.data();
    packet->size = size;
    packet->pts = packet->dts = cue.fromMs;
    packet->duration = cue.toMs - cue.fromMs;
    packet->stream_index = stream->index;
    ok = av_write_frame(out, packet) >= 0;
    // The packet only borrows `coded`, which the vector frees and the next cue overwrites.
    packet->data = nullptr;
    packet->size = 0;
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  av_packet_free(&packet);
  avcodec_free_context(&encoder);
  // Null if the open failed or was never reached. Freeing the format context does not close it, so
  // this comes first.
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}
