/*
 * Encodes a frame along one of three paths, tried in order: the optimal encoder if useOptimal()
 * has made one, else the row-block encoder if the constructor found a vector target, else one row
 * at a time.
 */
#include "ham/FrameEncoder.h"

#include "ham/PlaneInterleaver.h"
#include "ham/VectorTarget.h"

FrameEncoder::FrameEncoder(Path path) : vector_(path == Path::kFastest && !availableVectorTargets().empty()) {}

void FrameEncoder::useOptimal(const OptimalSettings& settings) {
  optimal_ = std::make_unique<OptimalFrameEncoder>(settings, vector_);
}

void FrameEncoder::encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store) {
  if (height <= 0) return;
  if (optimal_) {
    optimal_->encode(frame, height, store);
    return;
  }
  if (vector_) {
    blockEncoder_.encode(frame, height, dithering, store);
    return;
  }
  for (int y = 0; y < height; ++y) {
    rowEncoder_.encodeRow(frame.rows[y], y, dithering, codes_);
    storeRow(codes_, y, store);
  }
}
