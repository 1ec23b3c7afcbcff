#include "ham/FrameEncoder.h"

#include <algorithm>
#include <thread>

FrameEncoder::FrameEncoder(Path path) : vector_(path == Path::kFastest && !availableVectorTargets().empty()) {}

void FrameEncoder::useOptimal(ErrorWeights weights) {
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  optimal_.clear();
  for (unsigned i = 0; i < cores; ++i) optimal_.push_back(std::make_unique<OptimalWorker>(weights, vector_));
}

void FrameEncoder::encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store) {
  if (height <= 0) return;
  if (!optimal_.empty()) {
    // Rows are independent: worker i takes rows i, i + n, ...; each writes
    // only its own rows of the store.
    auto work = [&](size_t i) {
      OptimalWorker& worker = *optimal_[i];
      for (int y = static_cast<int>(i); y < height; y += static_cast<int>(optimal_.size())) {
        rgbTargetsOf(frame.rows[y], worker.targets);
        worker.encoder.encodeRow(worker.targets, worker.codes);
        storeRow(worker.codes, y, store);
      }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < optimal_.size(); ++i) helpers.emplace_back(work, i);
    work(0);
    for (std::thread& helper : helpers) helper.join();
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
