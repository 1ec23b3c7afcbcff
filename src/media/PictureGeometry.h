#ifndef AVI2TESSRA_MEDIA_PICTUREGEOMETRY_H_
#define AVI2TESSRA_MEDIA_PICTUREGEOMETRY_H_

// How a picture of any shape is fitted into 320 columns, as pure functions
// of what the input declares and what the user asked for.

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

#endif  // AVI2TESSRA_MEDIA_PICTUREGEOMETRY_H_
