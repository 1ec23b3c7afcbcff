#include "media/SubtitleTrack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/Records.h"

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
