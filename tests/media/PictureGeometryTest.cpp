// How a picture of any shape is fitted into 320 columns, as tables.

#include "media/PictureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// With no height asked for, an aspect fit expects 320 divided by the shown aspect. 720x576 with
// pixels 64/45 wide is shown as 1024x576, which gives 180 rows. 640x480 would need 240 and is held
// to 216, 100000x1 is raised to 2, and an asked 101 becomes the even 100. An empty picture gets
// the full 216.
TEST(PictureGeometryTest, HeightFollowsTheShownShapeAndStaysEvenAndInRange) {
  const struct {
    Fit fit;
    int asked, width, height;
    double pixelAspect;
    int rows;
  } cases[] = {
      {Fit::kAspect, 0, 1920, 1080, 1, 180},
      {Fit::kAspect, 0, 640, 360, 1, 180},
      {Fit::kAspect, 0, 720, 576, 64.0 / 45, 180},
      {Fit::kAspect, 0, 640, 480, 1, 216},
      {Fit::kAspect, 0, 1080, 1920, 1, 216},
      {Fit::kAspect, 0, 100000, 1, 1, 2},
      {Fit::kAspect, 0, 320, 240, 1.0 / 32767, 216},
      {Fit::kAspect, 0, 0, 0, 1, 216},
      {Fit::kAspect, 101, 1920, 1080, 1, 100},
      {Fit::kCrop, 0, 1920, 1080, 1, 216},
      {Fit::kPad, 0, 1920, 1080, 1, 216},
      {Fit::kPad, 500, 1920, 1080, 1, 216},
  };
  for (const auto& c : cases) {
    PictureOptions options;
    options.fit = c.fit;
    options.height = c.asked;
    EXPECT_EQ(pictureHeightFor(options, c.width, c.height, c.pixelAspect), c.rows)
        << c.width << "x" << c.height << " " << c.pixelAspect;
  }
}

// The extreme rows match an aspect held between 1/64 and 64: cropping gives 320 * 64 = 20480 rows
// or 216 * 64 = 13824 columns, and padding 320 / 64 = 5 rows. An aspect of 1.52 at height 210
// works out at 319.2 columns, yet the full 320 is expected.
TEST(PictureGeometryTest, CropAndPadScaleToCoverOrFitAndNeverToAHugeSize) {
  const struct {
    Fit fit;
    double aspect;
    int height, width, tall;
  } cases[] = {
      {Fit::kAspect, 16.0 / 9, 180, 320, 180},    {Fit::kCrop, 16.0 / 9, 216, 384, 216},
      {Fit::kAspect, 4.0 / 3, 216, 288, 216},     {Fit::kAspect, 9.0 / 16, 216, 122, 216},
      {Fit::kAspect, 1.52, 210, 320, 210},        {Fit::kCrop, 4.0 / 3, 100, 320, 240},
      {Fit::kPad, 16.0 / 9, 216, 320, 180},       {Fit::kPad, 9.0 / 16, 216, 122, 216},
      {Fit::kCrop, 1.0 / 32767, 216, 320, 20480}, {Fit::kPad, 32767, 216, 320, 5},
      {Fit::kCrop, 32767, 216, 13824, 216},
  };
  for (const auto& c : cases) {
    const ScaledSize size = scaledSizeFor(c.fit, c.aspect, c.height);
    EXPECT_EQ(size.width, c.width) << c.aspect;
    EXPECT_EQ(size.height, c.tall) << c.aspect;
  }
}

}  // namespace
