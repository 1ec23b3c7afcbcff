#ifndef AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_
#define AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/Records.h"
#include "core/Status.h"
#include "media/FilterChain.h"
#include "media/PictureGeometry.h"
#include "media/SubtitlePictures.h"
#include "media/SubtitleTrack.h"

struct AVFilterContext;
struct AVFrame;

// Burns the subtitles of a track into pictures of 320 by `height` 8-bit
// rows: what a player shows at each time, drawn over the picture as it will
// be encoded. Text goes through libavfilter's subtitles filter (libass);
// pictures are decoded here and laid over the picture with libavfilter's
// overlay filter, scaled and placed as the video was (`placed`: the size
// the video was scaled to before it was cropped or padded into 320 by the
// height, both centred).
class SubtitleFilter {
 public:
  SubtitleFilter(SubtitleTrack track, int height, ScaledSize placed);
  ~SubtitleFilter();
  SubtitleFilter(const SubtitleFilter&) = delete;
  SubtitleFilter& operator=(const SubtitleFilter&) = delete;

  // Into `burnt`, rows 0 to height - 1 of `picture` with the subtitles
  // shown at `timeMs` in the track's clock drawn on them: 8-bit rows when
  // `fullColour`, else 5:5:5 ones (the low bits dropped). Text is read from
  // the track's file when first called (all of it: the subtitles of a film
  // are spread through it), pictures as they come due. A failure when the
  // subtitles could not be read or drawn.
  // REQUIRES: `picture` holds at least `height` 8-bit rows (fullColour);
  // the times only grow.
  Status burn(const SourceFrame& picture, int64_t timeMs, bool fullColour, SourceFrame& burnt);
  // The filters, as FFmpeg's filter description; empty before the first
  // picture.
  const std::string& description() const { return description_; }

 private:
  Status buildText(bool fullColour);
  // The graph that lays a canvas of `width` by `height` over the picture.
  Status buildOverlay(int width, int height, bool fullColour);
  // `picture` (and `canvas`, unless null) through `chain` into `burnt`.
  Status run(FilterChain& chain, const SourceFrame& picture, int64_t timeMs, const AVFrame* canvas, SourceFrame& burnt);

  SubtitleTrack track_;
  int height_;
  ScaledSize placed_;
  bool fullColour_ = false;
  FilterChain chain_;                           // the subtitles filter, or the overlay
  AVFilterContext* canvasSource_ = nullptr;     // the overlay's
  int canvasWidth_ = 0, canvasHeight_ = 0;      // what the overlay was made for
  FilterChain toRows_;                          // 8-bit rows to 5:5:5 where no picture is laid over
  std::unique_ptr<SubtitlePictures> pictures_;  // opened at the first time asked for
  AVFrame* input_ = nullptr;
  AVFrame* output_ = nullptr;
  std::string description_;
};

#endif  // AVI2TESSRA_MEDIA_SUBTITLEFILTER_H_
