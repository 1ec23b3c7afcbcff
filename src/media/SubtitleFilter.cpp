#include "media/SubtitleFilter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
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
  if (!avcodec_find_decoder(codec)) return Status::failure(which + " needs a decoder FFmpeg's libraries do not have");
  track.stream = n;
  track.kind = streamWords(found);
  track.pictures = descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
  track.styled = codec == AV_CODEC_ID_ASS || codec == AV_CODEC_ID_SSA;
  const AVCodecParameters* parameters = found->codecpar;
  track.scriptHeight = track.styled && parameters->extradata
                           ? scriptHeightOf(std::string(reinterpret_cast<const char*>(parameters->extradata),
                                                        static_cast<size_t>(std::max(0, parameters->extradata_size))))
                           : 288;
  return Status();
}

bool isUtf8(const std::string& bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = at + bytes.size();
  while (at < end) {
    const unsigned char lead = *at++;
    if (lead < 0x80) continue;
    // The bytes that follow, and the least and most a character of so many
    // bytes may be.
    int more = 0;
    uint32_t code = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
      more = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (end - at < more) return false;
    for (int i = 0; i < more; ++i, ++at) {
      if ((*at & 0xC0) != 0x80) return false;
      code = code << 6 | (*at & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  }
  return true;
}

std::string legacyCharsetOf(const std::string& path, const char* demuxer) {
  // FFmpeg's demuxers of subtitles written as text.
  constexpr const char* kTextDemuxers[] = {"srt",  "ass", "webvtt",   "microdvd", "subviewer", "subviewer1",
                                           "sami", "lrc", "realtext", "jacosub",  "mpl2",      "mpsub",
                                           "pjs",  "stl", "vplayer",  "aqtitle"};
  if (std::none_of(std::begin(kTextDemuxers), std::end(kTextDemuxers),
                   [demuxer](const char* name) { return std::strcmp(name, demuxer) == 0; })) {
    return std::string();
  }
  constexpr size_t kLargestText = size_t{16} << 20;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::string();
  std::string bytes(kLargestText + 1, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  const bool utf16 =
      bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  if (bytes.size() > kLargestText || utf16 || isUtf8(bytes)) return std::string();
  return "CP1252";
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

SubtitleFilter::SubtitleFilter(SubtitleTrack track, int height, ScaledSize placed)
    : track_(std::move(track)), height_(height), placed_(placed) {}

SubtitleFilter::~SubtitleFilter() {
  freeFilterChain(chain_);
  freeFilterChain(toRows_);
  av_frame_free(&input_);
  av_frame_free(&output_);
}

namespace {

// The source of 8-bit pictures of 320 by `height`, stamped in milliseconds.
std::string pictureSource(int height) {
  return "video_size=" + std::to_string(kRowPixels) + "x" + std::to_string(height) +
         ":pix_fmt=rgb24:time_base=1/1000:pixel_aspect=1/1";
}

}  // namespace

Status SubtitleFilter::buildText(bool fullColour) {
  // The file is named to the filter through the file protocol, so that no
  // name is taken for another protocol ("concat:", "http:").
  description_ = "subtitles=filename=" + filterOptionValue("file:" + track_.path) +
                 ":si=" + std::to_string(track_.stream) +
                 ":force_style=" + filterOptionValue(subtitleStyle(track_, height_));
  if (!track_.charset.empty()) description_ += ":charenc=" + filterOptionValue(track_.charset);
  if (!fullColour) description_ += ",format=rgb555le";
  if (Status made = makeFilterChain("buffer", pictureSource(height_), "buffersink", description_, chain_); !made.ok()) {
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + made.words());
  }
  fullColour_ = fullColour;
  return Status();
}

Status SubtitleFilter::buildOverlay(int width, int height, bool fullColour) {
  freeFilterChain(chain_);
  canvasSource_ = nullptr;
  // The canvas is scaled as the video was and laid over it where the video
  // went: centred, cropped or padded alike.
  description_ = "[canvas]scale=" + std::to_string(placed_.width) + ":" + std::to_string(placed_.height) +
                 ":flags=bicubic,format=rgba[placed];[in]format=rgba[picture];[picture][placed]overlay=x=" +
                 std::to_string((kRowPixels - placed_.width) / 2) +
                 ":y=" + std::to_string((height_ - placed_.height) / 2) +
                 ":format=rgb,format=" + (fullColour ? "rgb24" : "rgb555le") + "[out]";
  const std::string canvas = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=rgba:time_base=1/1000:pixel_aspect=1/1";
  chain_.graph = avfilter_graph_alloc();
  if (!chain_.graph) return Status::outOfMemory();
  chain_.graph->nb_threads = 1;
  int result = avfilter_graph_create_filter(&chain_.source, avfilter_get_by_name("buffer"), "in",
                                            pictureSource(height_).c_str(), nullptr, chain_.graph);
  if (result >= 0) {
    result = avfilter_graph_create_filter(&canvasSource_, avfilter_get_by_name("buffer"), "canvas", canvas.c_str(),
                                          nullptr, chain_.graph);
  }
  if (result >= 0) {
    result = avfilter_graph_create_filter(&chain_.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                          chain_.graph);
  }
  Status made = result < 0 ? ffmpegStatus(result)
                           : linkFilterGraph(chain_.graph, description_,
                                             {{"in", chain_.source}, {"canvas", canvasSource_}}, chain_.sink);
  if (!made.ok()) {
    freeFilterChain(chain_);
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure(track_.path + ": its subtitles cannot be burnt in: " + made.words());
  }
  canvasWidth_ = width;
  canvasHeight_ = height;
  fullColour_ = fullColour;
  return Status();
}

Status SubtitleFilter::burn(const SourceFrame& picture, int64_t timeMs, bool fullColour, SourceFrame& burnt) {
  if (!track_.pictures) {
    if (!chain_.graph || fullColour != fullColour_) {
      if (Status built = buildText(fullColour); !built.ok()) return built;
    }
    return run(chain_, picture, timeMs, nullptr, burnt);
  }
  constexpr int64_t kNsPerMs = 1000000;
  if (!pictures_) {
    pictures_ = std::make_unique<SubtitlePictures>();
    const Status opened =
        pictures_->open(track_.path, track_.stream, timeMs * kNsPerMs, track_.videoWidth, track_.videoHeight);
    if (!opened.ok()) return opened.prefixed(track_.path);
  }
  const AVFrame* canvas = nullptr;
  if (Status read = pictures_->at(timeMs * kNsPerMs, canvas); !read.ok()) return read.prefixed(track_.path);
  if (canvas) {
    if (!chain_.graph || canvas->width != canvasWidth_ || canvas->height != canvasHeight_ ||
        fullColour != fullColour_) {
      if (Status built = buildOverlay(canvas->width, canvas->height, fullColour); !built.ok()) return built;
    }
    return run(chain_, picture, timeMs, canvas, burnt);
  }
  // Nothing shown: the picture as it is.
  if (fullColour) {
    burnt.fullColour.assign(picture.fullColour.begin(), picture.fullColour.begin() + height_);
    return Status();
  }
  if (!toRows_.graph) {
    if (Status made = makeFilterChain("buffer", pictureSource(height_), "buffersink", "format=rgb555le", toRows_);
        !made.ok()) {
      return made.isOutOfMemory() ? Status::outOfMemory() : made.prefixed(track_.path);
    }
  }
  return run(toRows_, picture, timeMs, nullptr, burnt);
}

Status SubtitleFilter::run(FilterChain& chain, const SourceFrame& picture, int64_t timeMs, const AVFrame* canvas,
                           SourceFrame& burnt) {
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
  int refused = 0;
  if (canvas) {
    // The overlay takes the canvas of the same time; it only reads it.
    AVFrame* laid = av_frame_clone(canvas);
    if (!laid) {
      av_frame_unref(input_);
      return Status::outOfMemory();
    }
    laid->pts = timeMs;
    refused = av_buffersrc_add_frame(canvasSource_, laid);
    av_frame_free(&laid);
  }
  if (refused >= 0) refused = av_buffersrc_add_frame(chain.source, input_);
  if (refused >= 0) refused = av_buffersink_get_frame(chain.sink, output_);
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
  const bool fullColour = output_->format == AV_PIX_FMT_RGB24;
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
