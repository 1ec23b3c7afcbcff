#ifndef AVI2TESSRA_TESSRA_CONVERTPLAN_H_
#define AVI2TESSRA_TESSRA_CONVERTPLAN_H_

// The timing and geometry decisions of `tessra convert`, as pure functions of
// what the input declares and what the user asked for.

#include <cstdint>
#include <string>

// How the picture is fitted into 320 pixels across.
enum class Fit {
  kAspect,  // the whole picture, its height from its aspect ratio (or given)
  kCrop,    // cropped to fill 320 by the height
  kPad,     // letterboxed into 320 by the height, black around
};

struct PictureOptions {
  Fit fit = Fit::kAspect;
  int height = 0;  // 0: from the aspect ratio (kAspect), 216 otherwise
  // Keep 8 bits a component (SourceFrame::fullColour) instead of 5.
  bool fullColour = false;
};

// The output's frames per second: `asked` when given (above 0); else the
// source's rate rounded, when it is known and at most 25; else 25.
int chooseFramesPerSecond(int asked, double sourceRate);

// The sound's rate and its samples per frame.
struct SoundPlan {
  int rate = 0;
  int samplesPerFrame = 0;
  bool rateChanged = false;  // exact rate: `rate` is not the one asked for
  std::string refusal;       // why no sound can be timed so; empty when it can
};
// With `exactRate`, a whole, even number of samples per frame, so that the
// sound keeps in step with the picture however long the video: the asked
// rate is rounded down to one. Without it, the rate as asked and the samples
// per frame as avi2tessra derives them, refused when that is none.
SoundPlan planSound(int askedRate, int fps, bool exactRate);

// The rows a frame gets: even, 2 to 216. `pixelAspect` is the width over the
// height of one source pixel.
int pictureHeightFor(const PictureOptions& options, int sourceWidth, int sourceHeight, double pixelAspect);

// The size a picture shown `aspect` wide for 1 tall is scaled to before it
// is cropped or padded into 320 by `height`: covering it (crop) or inside it
// (pad); for the aspect fit 320 by `height`, or narrower for a shape taller
// than that (padded then). Never more than a few times the output, whatever
// the aspect.
struct ScaledSize {
  int width = 0;
  int height = 0;
};
ScaledSize scaledSizeFor(Fit fit, double aspect, int height);

// The time of output frame `k` at `fps` frames a second, from `startNs`, in
// nanoseconds. A picture whose time (rescaled to nanoseconds the same way) is
// at or before it may be shown for it: equal times compare equal.
int64_t frameTimeNs(int64_t k, int fps, int64_t startNs);

// The time of a picture stamped `ticks` of `tickNum`/`tickDen` seconds
// after the origin, in nanoseconds, as a frame time compares it: stamps are
// rounded to whole ticks (milliseconds in Matroska), so a picture counts from
// half a tick before its stamp, and a picture of frame k at 30 a second,
// stamped 67 ms, is the picture of 66.67 ms.
int64_t pictureTimeNs(int64_t ticks, int tickNum, int tickDen);

// The samples of silence to put before the sound (above 0) or of sound to
// drop (below 0) so that sound starting `soundStartNs` after the picture's
// origin lines up with output frame 0 at `startNs`; bounded to a day's worth.
int64_t soundOffsetSamples(int64_t soundStartNs, int64_t startNs, int rate);

#endif  // AVI2TESSRA_TESSRA_CONVERTPLAN_H_
