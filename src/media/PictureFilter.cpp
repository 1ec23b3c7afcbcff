#include "media/PictureFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "media/FilterChain.h"

namespace {

// The matrix a picture was made with: its own tag, else what video of its
// height is made with (HD from 720 rows).
const char* colourMatrixOf(const AVFrame* picture) {
  switch (picture->colorspace) {
    case AVCOL_SPC_BT709: return "bt709";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return "bt2020";
    case AVCOL_SPC_SMPTE240M: return "smpte240m";
    case AVCOL_SPC_FCC: return "fcc";
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return "bt601";
    default: return picture->height >= 720 ? "bt709" : "bt601";
  }
}

bool isRgb(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

bool deeperThan8Bits(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return descriptor && descriptor->comp[0].depth > 8;
}

// "PQ" or "HLG" for a picture in high dynamic range, else nullptr.
const char* highDynamicRangeOf(const AVFrame* picture) {
  switch (picture->color_trc) {
    case AVCOL_TRC_SMPTE2084: return "PQ";
    case AVCOL_TRC_ARIB_STD_B67: return "HLG";
    default: return nullptr;
  }
}

// The shown width over height of `picture` once turned upright.
double shownAspect(const AVFrame* picture, const PictureLook& look) {
  const double aspect = picture->width * look.pixelAspect / std::max(1, picture->height);
  return look.sideways() ? 1 / aspect : aspect;
}

}  // namespace

PictureFilter::~PictureFilter() {
  freeFilterChain(chain_);
  av_frame_free(&filtered_);
}

Status PictureFilter::build(const AVFrame* picture, const PictureLook& look, Fit mode, int height, bool fullColour) {
  std::string chain;
  auto add = [&chain](const std::string& filter) { chain += (chain.empty() ? "" : ",") + filter; };
  if (look.interlaced) add(look.topFieldFirst ? "field=type=top" : "field=type=bottom");
  if (!look.turn.empty()) add(look.turn);
  const ScaledSize size = scaledSizeFor(mode, shownAspect(picture, look), height);
  toneMappedFrom_ = isRgb(picture->format) ? nullptr : highDynamicRangeOf(picture);
  if (toneMappedFrom_) {
    // Into linear light, where Mobius's curve keeps what an SDR screen shows
    // as it is and bends only the highlights above it down, then into BT.709
    // as an SDR video would be. (Hable's curve, which bends everything,
    // makes a picture mastered near SDR levels a third darker.)
    add("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:desat=0,"
        "zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
  }
  char scale[256];
  if (isRgb(picture->format)) {
    std::snprintf(scale, sizeof scale, "scale=%d:%d:flags=lanczos", size.width, size.height);
    add(scale);
  } else {
    // Scaled first as it is, to full chroma at the new size (the range kept
    // as it is), then turned into RGB with the matrix chosen above. Scaling
    // and turning into RGB in one step would halve the chroma across and
    // take the scaler's slow path: this way is twice as fast and much
    // closer to the picture scaled in RGB.
    const char* range = picture->color_range == AVCOL_RANGE_JPEG && !toneMappedFrom_ ? "full" : "limited";
    const bool deep = deeperThan8Bits(picture->format) && !toneMappedFrom_;
    std::snprintf(scale, sizeof scale, "scale=%d:%d:flags=lanczos:in_range=%s:out_range=%s,format=%s", size.width,
                  size.height, range, range, deep ? "yuv444p16" : "yuv444p");
    add(scale);
    std::snprintf(scale, sizeof scale, "scale=in_color_matrix=%s:in_range=%s:out_range=full",
                  toneMappedFrom_ ? "bt709" : colourMatrixOf(picture), range);
    add(scale);
  }
  // Cropping and padding work on RGB, and the last step to 5:5:5, when the
  // 8 bits are not kept, only drops bits.
  add("format=rgb24");
  char fit[128];
  if (size.width > kRowPixels || size.height > height) {
    std::snprintf(fit, sizeof fit, "crop=%d:%d", kRowPixels, height);
    add(fit);
  }
  if (size.width < kRowPixels || size.height < height) {
    std::snprintf(fit, sizeof fit, "pad=%d:%d:(ow-iw)/2:(oh-ih)/2:black", kRowPixels, height);
    add(fit);
  }
  if (!fullColour) add("format=rgb555le");
  description_ = chain;

  char arguments[256];
  std::snprintf(arguments, sizeof arguments, "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1",
                picture->width, picture->height, picture->format);
  if (Status made = makeFilterChain("buffer", arguments, "buffersink", chain, chain_); !made.ok()) {
    if (made.isOutOfMemory()) return Status::outOfMemory();
    return Status::failure("its pictures cannot be converted (" + chain + ")");
  }
  width_ = picture->width;
  height_ = picture->height;
  format_ = picture->format;
  colorspace_ = picture->colorspace;
  range_ = picture->color_range;
  transfer_ = picture->color_trc;
  look_ = look;
  fullColour_ = fullColour;
  return Status();
}

Status PictureFilter::fit(const AVFrame* picture, const PictureLook& look, Fit mode, int height, bool fullColour,
                          SourceFrame& frame) {
  if (!chain_.graph || picture->width != width_ || picture->height != height_ || picture->format != format_ ||
      picture->colorspace != colorspace_ || picture->color_range != range_ || picture->color_trc != transfer_ ||
      !(look == look_) || fullColour != fullColour_) {
    if (Status built = build(picture, look, mode, height, fullColour); !built.ok()) return built;
  }
  if (!filtered_) filtered_ = av_frame_alloc();
  // The graph only reads the picture; its references are taken, not moved.
  int refused = av_buffersrc_add_frame_flags(chain_.source, const_cast<AVFrame*>(picture), AV_BUFFERSRC_FLAG_KEEP_REF);
  if (refused >= 0) refused = av_buffersink_get_frame(chain_.sink, filtered_);
  if (refused < 0) {
    if (outOfMemory(refused)) return Status::outOfMemory();
    return Status::failure("its pictures cannot be converted (" + description_ + ")");
  }
  // The graph's last step makes 320 by the height: anything else is no
  // picture of the source.
  if (!filtered_->data[0] || filtered_->width != kRowPixels || filtered_->height < height) {
    av_frame_unref(filtered_);
    return Status::failure("its pictures cannot be converted (" + description_ + ")");
  }
  if (fullColour) {
    frame.fullColour.resize(static_cast<size_t>(height));
  } else {
    frame.rows.resize(static_cast<size_t>(height));
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = filtered_->data[0] + static_cast<ptrdiff_t>(y) * filtered_->linesize[0];
    if (fullColour) {
      std::memcpy(frame.fullColour[y].data(), row, sizeof(RgbRow));
    } else {
      std::memcpy(frame.rows[y].data(), row, kSourceRowBytes);
    }
  }
  av_frame_unref(filtered_);
  return Status();
}
