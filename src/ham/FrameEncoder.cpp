#include "ham/FrameEncoder.h"

void FrameEncoder::encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store) {
  for (int y = 0; y < height; ++y) {
    rowEncoder_.encodeRow(frame.rows[y], y, dithering, codes_);
    storeRow(codes_, y, store);
  }
}
