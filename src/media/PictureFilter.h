#ifndef AVI2TESSRA_MEDIA_PICTUREFILTER_H_
#define AVI2TESSRA_MEDIA_PICTUREFILTER_H_

#include <string>

#include "core/Records.h"
#include "core/Status.h"
#include "media/FilterChain.h"
#include "media/PictureGeometry.h"

struct AVFrame;

// How a decoded picture is to be shown, from its stream.
struct PictureLook {
  double rotation = 0;      // degrees clockwise a player turns it: 0, 90, 180 or 270
  std::string turn;         // the filters that turn (and mirror) it so; empty for none
  bool interlaced = false;  // two fields a picture; `topFieldFirst` tells which is first
  bool topFieldFirst = true;
  double pixelAspect = 1;  // width over height of one stored pixel

  // Turned a quarter either way: shown as wide as it is stored tall.
  bool sideways() const { return (rotation > 89 && rotation < 91) || (rotation > 269 && rotation < 271); }
  bool operator==(const PictureLook&) const = default;
};

// The picture path of tessra convert as one FFmpeg filter graph: a decoded
// picture is deinterlaced (its first field kept: the rows it holds are more
// than 216 output rows need), turned upright, scaled with its own colour
// matrix and range (BT.601 below 720 rows and BT.709 from 720 when it says
// none; limited range unless it says full; high dynamic range, PQ or HLG,
// tone-mapped to SDR BT.709 first) into the output's shape, cropped
// or padded into 320 by the height, and converted to RGB 5:5:5 (through
// 8-bit RGB, whose low bits are then dropped) or kept as 8-bit RGB.
//
// The graph is made for the first picture and made again whenever the
// pictures' size, format, matrix or range change.
class PictureFilter {
 public:
  PictureFilter() = default;
  ~PictureFilter();
  PictureFilter(const PictureFilter&) = delete;
  PictureFilter& operator=(const PictureFilter&) = delete;

  // Fits `picture` into rows 0 to height - 1 of `frame`: of its 8-bit rows
  // when `fullColour`, else of its 5:5:5 rows. A failure when the
  // graph could not be made or run.
  Status fit(const AVFrame* picture, const PictureLook& look, Fit mode, int height, bool fullColour,
             SourceFrame& frame);
  // The graph last made, as FFmpeg's filter description.
  const std::string& description() const { return description_; }
  // "PQ" or "HLG" when the graph last made maps high dynamic range to SDR
  // (BT.709), else nullptr.
  const char* toneMappedFrom() const { return toneMappedFrom_; }

 private:
  Status build(const AVFrame* picture, const PictureLook& look, Fit mode, int height, bool fullColour);

  FilterChain chain_;
  AVFrame* filtered_ = nullptr;
  int width_ = 0, height_ = 0, format_ = -1, colorspace_ = -1, range_ = -1, transfer_ = -1;
  const char* toneMappedFrom_ = nullptr;
  PictureLook look_;
  bool fullColour_ = false;
  std::string description_;
};

#endif  // AVI2TESSRA_MEDIA_PICTUREFILTER_H_
