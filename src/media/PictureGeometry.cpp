#include "media/PictureGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/Records.h"

namespace {

// Beyond this a crop or a pad would scale to more than it ever shows.
constexpr double kMostExtremeAspect = 64;

}  // namespace

int pictureHeightFor(const PictureOptions& options, int sourceWidth, int sourceHeight, double pixelAspect) {
  if (options.height > 0) return std::clamp(options.height & ~1, 2, kMaxHeight);
  if (options.fit != Fit::kAspect) return kMaxHeight;
  if (sourceWidth <= 0 || sourceHeight <= 0 || !(pixelAspect > 0)) return kMaxHeight;
  const double height = kRowPixels * sourceHeight / (sourceWidth * pixelAspect);
  if (!(height < 2 * kMaxHeight)) return kMaxHeight;
  return std::clamp(static_cast<int>(std::lround(height / 2)) * 2, 2, kMaxHeight);
}

ScaledSize scaledSizeFor(Fit fit, double aspect, int height) {
  if (!(aspect > 0)) aspect = 1;
  aspect = std::clamp(aspect, 1 / kMostExtremeAspect, kMostExtremeAspect);
  if (fit == Fit::kAspect) {
    // The height was chosen from the shape, so a wide picture fills 320
    // columns; a tall one keeps its shape between black bars. A bar of a
    // pixel or two would only be a rounding of the height.
    const int width = 2 * static_cast<int>(std::lround(height * aspect / 2));
    return {width >= kRowPixels - 4 ? kRowPixels : std::max(2, width), height};
  }
  const double wanted = static_cast<double>(kRowPixels) / height;
  const bool wider = aspect > wanted;
  if ((fit == Fit::kCrop) == wider) {
    return {std::max(2, static_cast<int>(std::lround(height * aspect))), height};
  }
  return {kRowPixels, std::max(2, static_cast<int>(std::lround(kRowPixels / aspect)))};
}
