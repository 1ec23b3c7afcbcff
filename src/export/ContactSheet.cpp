/*
 * Builds one RGB picture holding a grid of frames, each with its time drawn beneath it. The
 * constructor fixes the grid and fills the buffer with the ground grey, so a cell nobody places
 * stays plain. place() then decodes a frame, copies it in row by row and draws the time with a
 * small built-in font; cells don't overlap, so frames may be placed in any order.
 */
#include "export/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "export/FramePicture.h"

namespace {

constexpr int kMargin = 8, kTextSize = 2, kTextHeight = 5 * kTextSize;
constexpr uint8_t kGround = 32;

// Digits and the signs of a time, 3 by 5 pixels, one row a byte (bit 2 the
// leftmost column).
const uint8_t* glyph(char c) {
  static const uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                         {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                         {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static const uint8_t kColon[5] = {0, 2, 0, 2, 0};
  static const uint8_t kPoint[5] = {0, 0, 0, 0, 2};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  // Any character but a digit or a colon comes out as the point.
  return c == ':' ? kColon : kPoint;
}

// Writes `text` in white at (x, y) of an RGB picture `width` pixels wide,
// each font pixel `size` pixels square.
void drawText(std::vector<uint8_t>& rgb, int width, int x, int y, const std::string& text, int size) {
  for (char c : text) {
    const uint8_t* rows = glyph(c);
    // At size 2, gx 0 and 1 test bit 4, 2 and 3 test bit 2, 4 and 5 test bit 1.
    for (int gy = 0; gy < 5 * size; ++gy)
      for (int gx = 0; gx < 3 * size; ++gx)
        if (rows[gy / size] & (4 >> (gx / size))) {
          uint8_t* pixel = &rgb[(static_cast<size_t>(y + gy) * width + x + gx) * 3];
          pixel[0] = pixel[1] = pixel[2] = 255;
        }
    x += 4 * size;
  }
}

std::string timeText(double seconds) {
  // Rounded once, before the split, so the parts carry over: 59.999 seconds become 6000 hundredths
  // and read 1:00.00, not 0:60.00.
  const long long hundredths = std::llround(seconds * 100);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

int cellWidth() { return kRowPixels + kMargin; }
int cellHeight(int frameHeight) { return frameHeight + kTextHeight + 2 * kMargin; }

}  // namespace

// Rows are rounded up: 10 frames in 4 columns take 3 rows. The members are initialised in
// declaration order, which `width_`, `height_` and `rgb_` rely on.
ContactSheet::ContactSheet(int frames, int height, int columns)
    : frameHeight_(height),
      columns_(std::min(columns, frames)),
      width_(columns_ * cellWidth() + kMargin),
      height_((frames + columns_ - 1) / columns_ * cellHeight(height) + kMargin),
      rgb_(static_cast<size_t>(width_) * height_ * 3, kGround) {}

int ContactSheet::left(int k) const { return kMargin + k % columns_ * cellWidth(); }
int ContactSheet::top(int k) const { return kMargin + k / columns_ * cellHeight(frameHeight_); }

void ContactSheet::place(int k, const FrameStore& frame, double seconds) {
  const std::vector<uint8_t> picture = framePicture(frame, frameHeight_, 1);
  const int x = left(k), y0 = top(k);
  for (int y = 0; y < frameHeight_; ++y) {
    std::copy_n(&picture[static_cast<size_t>(y) * kRowPixels * 3], kRowPixels * 3,
                &rgb_[(static_cast<size_t>(y0 + y) * width_ + x) * 3]);
  }
  drawText(rgb_, width_, x, y0 + frameHeight_ + kMargin / 2, timeText(seconds), kTextSize);
}
