#include "movie/MovieKind.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Each container an export makes, with what goes in it; the second picture
// encoder is the lossless one (empty: none).
struct KindRow {
  // Compared whole with AVOutputFormat::name, so it has to be FFmpeg's own name: "matroska", not
  // "mkv".
  const char* muxer;
  MovieKind normal;
  MovieKind lossless;
};

// Sound for ordinary players: AAC, or Opus in WebM, at 48 kHz.
constexpr int kPlayerRate = 48000;

const KindRow kKinds[] = {
    {"mp4",
     {"mp4", "libx264", "crf=18:preset=medium", "yuv420p", "aac", kPlayerRate, "fltp", false, 0, false,
      "H.264 and AAC in MP4"},
     {"mp4", "libx264rgb", "qp=0:preset=medium", "bgr24", "aac", kPlayerRate, "fltp", false, 0, true,
      "lossless H.264 (RGB) and AAC in MP4"}},
    {"mov",
     {"mov", "libx264", "crf=18:preset=medium", "yuv420p", "aac", kPlayerRate, "fltp", false, 0, false,
      "H.264 and AAC in QuickTime"},
     {"mov", "libx264rgb", "qp=0:preset=medium", "bgr24", "aac", kPlayerRate, "fltp", false, 0, true,
      "lossless H.264 (RGB) and AAC in QuickTime"}},
    {"matroska",
     {"matroska", "libx264", "crf=18:preset=medium", "yuv420p", "aac", kPlayerRate, "fltp", false, 0, false,
      "H.264 and AAC in Matroska"},
     {"matroska", "ffv1", "level=3:slices=4:slicecrc=1", "bgr0", "flac", 0, "s16", false, 0, true,
      "FFV1 and FLAC in Matroska"}},
    {"webm",
     // VP9 at its fastest (the real-time deadline, rows and tiles coded in
     // parallel): flat 4-pixel blocks of few colours are easy to code, so
     // it keeps within 1.5 levels at crf 27 in less time than H.264 takes.
     {"webm", "libvpx-vp9", "crf=27:b=0:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=2", "yuv420p", "libopus",
      kPlayerRate, "flt", false, 0, false, "VP9 and Opus in WebM"},
     {"webm", "libvpx-vp9", "lossless=1:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=2", "gbrp", "libopus",
      kPlayerRate, "flt", false, 0, true, "lossless VP9 and Opus in WebM"}},
    {"gif",
     {"gif", "gif", "", "pal8", "", 0, "", true, 100, false, "GIF (one palette of 256 colours for the whole file)"},
     {}},
    // Each frame a WebP picture of its own, which the muxer writes as it
    // comes: an animation encoder would hold every frame until the end.
    {"webp",
     {"webp", "libwebp", "quality=90", "yuv420p", "", 0, "", false, 1000, false, "animated WebP"},
     {"webp", "libwebp", "lossless=1", "bgra", "", 0, "", false, 1000, true, "lossless animated WebP"}},
    {"apng",
     {"apng", "apng", "", "rgb24", "", 0, "", false, 1000, true, "animated PNG"},
     {"apng", "apng", "", "rgb24", "", 0, "", false, 1000, true, "animated PNG"}},
};

const AVOutputFormat* guessMuxer(const std::string& path, const std::string& format) {
  if (format.empty()) return av_guess_format(nullptr, path.c_str(), nullptr);
  // A container's own name, or an extension that names one.
  if (const AVOutputFormat* named = av_guess_format(format.c_str(), nullptr, nullptr)) return named;
  // "mkv" is no muxer's name, so it gets here and is guessed as the file name "x.mkv", which gives
  // "matroska".
  return av_guess_format(nullptr, ("x." + format).c_str(), nullptr);
}

// Null both when FFmpeg guessed nothing and when its muxer has no row, so callers need one check.
// The row is in a constant table and outlives the call.
const KindRow* rowFor(const AVOutputFormat* muxer) {
  if (!muxer) return nullptr;
  for (const KindRow& row : kKinds) {
    if (std::strcmp(muxer->name, row.muxer) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

const char kStreamingMovies[] = "mkv, webm and gif";
const char kMovieKinds[] = "mp4, mkv, webm, mov, gif, webp or apng";

bool movieStreams(const MovieKind& kind) {
  return kind.muxer == "matroska" || kind.muxer == "webm" || kind.muxer == "gif";
}

// Encoders are not looked up here, so movieKindFor() can still fail for a path this accepts.
bool namesMovie(const std::string& path) { return rowFor(av_guess_format(nullptr, path.c_str(), nullptr)) != nullptr; }

Status movieKindFor(const std::string& path, const std::string& format, bool lossless, MovieKind& kind) {
  const KindRow* row = rowFor(guessMuxer(path, format));
  if (!row) {
    return Status::failure((format.empty() ? path : "--format " + format) + ": export makes " + kMovieKinds +
                           " (or frames as PNG into a folder)");
  }
  if (lossless && row->lossless.muxer.empty()) {
    return Status::failure(
        path +
        ": a GIF holds 256 colours, never every colour a frame shows: --lossless takes mkv, mp4, webm, "
        "mov, webp or apng");
  }
  kind = lossless ? row->lossless : row->normal;
  kind.animation = kind.muxer == "gif" || kind.muxer == "webp" || kind.muxer == "apng";
  for (const std::string& encoder : {kind.videoEncoder, kind.soundEncoder}) {
    if (!encoder.empty() && !avcodec_find_encoder_by_name(encoder.c_str())) {
      return Status::failure(path + ": this FFmpeg has no " + encoder + " encoder for " + kind.words);
    }
  }
  return Status();
}
