/*
 * Chooses the route once, at construction: whole frames to the block encoder, or single rows
 * through codes_ into the store.
 */
#include "ham/GreedyFrameEncoder.h"

#include "ham/PlaneInterleaver.h"

GreedyFrameEncoder::GreedyFrameEncoder(bool dithering, EncoderPath path) : dithering_(dithering) {
  if (onVectorUnit(path)) blockEncoder_.emplace();
}

void GreedyFrameEncoder::encode(const SourceFrame& frame, int height, FrameStore& store) {
  if (height <= 0) return;
  if (blockEncoder_) {
    blockEncoder_->encode(frame, height, dithering_, store);
    return;
  }
  for (int y = 0; y < height; ++y) {
    // With dithering, y's parity shifts the checkerboard: column 0 can round up only on odd rows.
    rowEncoder_.encodeRow(frame.rows[y], y, dithering_, codes_);
    storeRow(codes_, y, store);
  }
}
