/*
 * Turns a stored frame into plain RGB one row at a time: each row is decoded, widened across into
 * the picture, then copied down to make up its height.
 */
#include "export/FramePicture.h"

#include <algorithm>
#include <cstddef>

#include "ham/Ham6Decoder.h"
#include "ham/HamTypes.h"

std::vector<uint8_t> framePicture(const FrameStore& frame, int height, int scale) {
  const size_t width = static_cast<size_t>(kRowPixels) * scale;
  std::vector<uint8_t> rgb(width * height * scale * 3);
  HamColourRow colours;
  for (int y = 0; y < height; ++y) {
    decodeStoredRow(frame, y, colours);
    uint8_t* row = rgb.data() + static_cast<size_t>(y) * scale * width * 3;
    for (int x = 0; x < kRowPixels; ++x) {
      for (int i = 0; i < scale; ++i) {
        uint8_t* pixel = row + (static_cast<size_t>(x) * scale + i) * 3;
        pixel[0] = displayChannel(colours[x].red);
        pixel[1] = displayChannel(colours[x].green);
        pixel[2] = displayChannel(colours[x].blue);
      }
    }
    // At scale 3, stored row 2 is drawn into picture row 6 and copied to 7 and 8.
    for (int i = 1; i < scale; ++i) std::copy_n(row, width * 3, row + i * width * 3);
  }
  return rgb;
}
