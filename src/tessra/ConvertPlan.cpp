#include "tessra/ConvertPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Records.h"
#include "output/TessraWriter.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kDayNs = 86400 * kNanosecondsPerSecond;
// Beyond this a crop or a pad would scale to more than it ever shows.
constexpr double kMostExtremeAspect = 64;

}  // namespace

int chooseFramesPerSecond(int asked, double sourceRate) {
  if (asked > 0) return asked;
  if (sourceRate > 0 && sourceRate <= 25) return std::max(1, static_cast<int>(std::lround(sourceRate)));
  return 25;
}

SoundPlan planSound(int askedRate, int fps, bool exactRate) {
  SoundPlan plan;
  if (exactRate) {
    const int perFrame = std::max(2, askedRate / fps & ~1);
    plan.rate = perFrame * fps;
    plan.samplesPerFrame = perFrame;
    plan.rateChanged = plan.rate != askedRate;
    if (plan.rate > 32767) {
      plan.refusal = "two samples a frame at " + std::to_string(fps) + " frames a second need " +
                     std::to_string(plan.rate) + " Hz, above 32767";
    }
    return plan;
  }
  plan.rate = askedRate;
  plan.samplesPerFrame =
      samplesPerFrameFor(static_cast<int16_t>(askedRate), static_cast<int16_t>(std::min(fps, 32767)));
  if (plan.samplesPerFrame <= 0) {
    plan.refusal = std::to_string(askedRate) + " Hz at " + std::to_string(fps) +
                   " frames a second gives no whole sample pair per frame";
  }
  return plan;
}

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

int64_t frameTimeNs(int64_t k, int fps, int64_t startNs) {
  // k / fps seconds, rounded to the nearest nanosecond as a picture time is.
  const __int128 scaled = static_cast<__int128>(k) * kNanosecondsPerSecond * 2 + fps;
  return startNs + static_cast<int64_t>(scaled / (2 * fps));
}

int64_t pictureTimeNs(int64_t ticks, int tickNum, int tickDen) {
  if (tickNum <= 0 || tickDen <= 0) return ticks;
  const __int128 doubled = static_cast<__int128>(ticks) * 2 - 1;  // half a tick earlier
  const __int128 scaled = doubled * tickNum * kNanosecondsPerSecond;
  const __int128 divisor = static_cast<__int128>(2) * tickDen;
  // Rounded to the nearest nanosecond, as frameTimeNs() rounds.
  const __int128 rounded = scaled >= 0 ? (scaled + divisor / 2) / divisor : -((-scaled + divisor / 2) / divisor);
  return static_cast<int64_t>(std::clamp<__int128>(rounded, INT64_MIN / 2, INT64_MAX / 2));
}

int64_t soundOffsetSamples(int64_t soundStartNs, int64_t startNs, int rate) {
  const __int128 late = std::clamp<__int128>(static_cast<__int128>(soundStartNs) - startNs, -kDayNs, kDayNs);
  const __int128 samples = late * rate;
  // Rounded to the nearest sample, halves away from zero.
  const __int128 half = kNanosecondsPerSecond / 2;
  return static_cast<int64_t>((samples >= 0 ? samples + half : samples - half) / kNanosecondsPerSecond);
}
