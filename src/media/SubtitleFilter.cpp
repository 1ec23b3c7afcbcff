#include "media/SubtitleFilter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "media/MediaFile.h"

namespace {

// The drawn text's size in pixels: DejaVu Sans's characters average a little
// over half its size across, so 40 of them take some 270 of the 320 columns.
constexpr double kFontPixels = 15;
constexpr double kOutlinePixels = 1.5;
constexpr int kMarginPixels = 6;  // from the bottom and either side

// "subrip, eng": the codec and, where the stream says it, the language.
std::string streamWords(const AVStream* stream) {
  std::string words = avcodec_get_name(stream->codecpar->codec_id);
  if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0)) {
    words += std::string(", ") + language->value;
  }
  return words;
}

}  // namespace

Status findSubtitleTrack(const AVFormatContext* format, int n, SubtitleTrack& track) {
  const AVStream* found = nullptr;
  std::string list;
  int count = 0;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    if (count == n) found = stream;
    list += (list.empty() ? "" : ", ") + std::to_string(count++) + " (" + streamWords(stream) + ")";
  }
  if (count == 0) return Status::failure("holds no subtitles");
  if (!found) {
    return Status::failure("has no subtitle stream " + std::to_string(n) + "; its subtitle streams: " + list);
  }
  const AVCodecID codec = found->codecpar->codec_id;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  const std::string which = "its subtitle stream " + std::to_string(n) + " (" + streamWords(found) + ")";
  if (descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB)) {
    return Status::failure(which +
                           " is made of pictures, which cannot be burnt in; only text subtitles can (SRT, ASS, "
                           "WebVTT, mov_text...)");
  }
  if (!avcodec_find_decoder(codec)) return Status::failure(which + " needs a decoder FFmpeg's libraries do not have");
  track.stream = n;
  track.kind = streamWords(found);
  track.styled = codec == AV_CODEC_ID_ASS || codec == AV_CODEC_ID_SSA;
  const AVCodecParameters* parameters = found->codecpar;
  track.scriptHeight = track.styled && parameters->extradata
                           ? scriptHeightOf(std::string(reinterpret_cast<const char*>(parameters->extradata),
                                                        static_cast<size_t>(std::max(0, parameters->extradata_size))))
                           : 288;
  return Status();
}

int scriptHeightOf(const std::string& header) {
  // The value of a "Name: value" line, 0 where there is none.
  auto field = [&header](const char* name) {
    const size_t length = std::strlen(name);
    for (size_t start = 0; start < header.size();) {
      size_t end = header.find('\n', start);
      if (end == std::string::npos) end = header.size();
      size_t at = start;
      while (at < end && std::isspace(static_cast<unsigned char>(header[at]))) ++at;
      if (end - at > length && strncasecmp(header.c_str() + at, name, length) == 0 && header[at + length] == ':') {
        return std::atoi(header.c_str() + at + length + 1);
      }
      start = end + 1;
    }
    return 0;
  };
  const int height = field("PlayResY");
  if (height > 0) return height;
  // libass's own rule for a script that gives only its width.
  const int width = field("PlayResX");
  if (width > 0) return width == 1280 ? 1024 : width * 3 / 4;
  return 288;
}

std::string subtitleStyle(const SubtitleTrack& track, int height) {
  char style[256];
  if (track.styled) {
    // In the script's own units, which libass scales to the picture's rows.
    const double unit = static_cast<double>(track.scriptHeight) / height;
    std::snprintf(style, sizeof style, "ScaledBorderAndShadow=yes,Fontsize=%.2f,Outline=%.2f,Shadow=0",
                  kFontPixels * unit, kOutlinePixels * unit);
  } else {
    // Plain text (SubRip, WebVTT...) comes with the decoder's default style,
    // laid out for 384 by 288: here the picture's own pixels instead.
    std::snprintf(style, sizeof style,
                  "PlayResX=%d,PlayResY=%d,ScaledBorderAndShadow=yes,FontName=DejaVu Sans,Fontsize=%g,"
                  "Outline=%g,Shadow=0,BorderStyle=1,MarginL=%d,MarginR=%d,MarginV=%d",
                  kRowPixels, height, kFontPixels, kOutlinePixels, kMarginPixels, kMarginPixels, kMarginPixels);
  }
  return style;
}

SubtitleFilter::SubtitleFilter(SubtitleTrack track, int height) : track_(std::move(track)), height_(height) {}

SubtitleFilter::~SubtitleFilter() {
  freeFilterChain(chain_);
  av_frame_free(&input_);
  av_frame_free(&output_);
}

Status SubtitleFilter::build(bool fullColour) {
  // The file is named to the filter through the file protocol, so that no
  // name is taken for another protocol ("concat:", "http:").
  description_ = "subtitles=filename=" + filterOptionValue("file:" + track_.path) +
                 ":si=" + std::to_string(track_.stream) +
                 ":force_style=" + filterOptionValue(subtitleStyle(track_, height_));
  if (!fullColour) description_ += ",format=rgb555le";
  const std::string source =
      "video_size=" + std::to_string(kRowPixels) + "x" + std::to_string(height_) + ":pix_fmt=rgb24:time_base=1/1000";
  if (Status made = makeFilterChain("buffer", source, "buffersink", description_, chain_); !made.ok()) {
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + made.words());
  }
  fullColour_ = fullColour;
  return Status();
}

Status SubtitleFilter::burn(const SourceFrame& picture, int64_t timeMs, bool fullColour, SourceFrame& burnt) {
  if (!chain_.graph || fullColour != fullColour_) {
    if (Status built = build(fullColour); !built.ok()) return built;
  }
  if (!input_) input_ = av_frame_alloc();
  if (!output_) output_ = av_frame_alloc();
  if (!input_ || !output_) return Status::outOfMemory();
  input_->format = AV_PIX_FMT_RGB24;
  input_->width = kRowPixels;
  input_->height = height_;
  if (av_frame_get_buffer(input_, 0) < 0) return Status::outOfMemory();
  for (int y = 0; y < height_; ++y) {
    std::memcpy(input_->data[0] + static_cast<ptrdiff_t>(y) * input_->linesize[0],
                picture.fullColour[static_cast<size_t>(y)].data(), sizeof(RgbRow));
  }
  input_->pts = timeMs;
  int refused = av_buffersrc_add_frame(chain_.source, input_);
  if (refused >= 0) refused = av_buffersink_get_frame(chain_.sink, output_);
  if (refused < 0) {
    av_frame_unref(input_);
    if (outOfMemory(refused)) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + inWords(refused));
  }
  // The graph makes 320 by the height: anything else is no picture.
  if (!output_->data[0] || output_->width != kRowPixels || output_->height < height_) {
    av_frame_unref(output_);
    return Status::failure(track_.path + ": its subtitles cannot be burnt in (" + description_ + ")");
  }
  if (fullColour) {
    burnt.fullColour.resize(static_cast<size_t>(height_));
  } else {
    burnt.rows.resize(static_cast<size_t>(height_));
  }
  for (int y = 0; y < height_; ++y) {
    const uint8_t* row = output_->data[0] + static_cast<ptrdiff_t>(y) * output_->linesize[0];
    if (fullColour) {
      std::memcpy(burnt.fullColour[static_cast<size_t>(y)].data(), row, sizeof(RgbRow));
    } else {
      std::memcpy(burnt.rows[static_cast<size_t>(y)].data(), row, kSourceRowBytes);
    }
  }
  av_frame_unref(output_);
  return Status();
}
