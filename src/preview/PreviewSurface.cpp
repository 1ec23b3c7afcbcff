#include "preview/PreviewSurface.h"

PreviewSurface::PreviewSurface() {
  for (auto& pixel : pixels_) pixel.store(0, std::memory_order_relaxed);
  for (auto& mark : changed_) mark.store(0, std::memory_order_relaxed);
}

PreviewSurface::RowRange PreviewSurface::copyChangedRows(uint32_t* picture) {
  RowRange range{kHeight, 0};
  for (int y = 0; y < kHeight; ++y) {
    if (changed_[y].load(std::memory_order_relaxed) == 0) continue;
    // Taking the mark first means a plot racing with the copy marks the row
    // again rather than being lost.
    changed_[y].exchange(0, std::memory_order_acquire);
    const std::atomic<uint32_t>* row = &pixels_[y * kWidth];
    uint32_t* out = picture + y * kWidth;
    for (int x = 0; x < kWidth; ++x) out[x] = row[x].load(std::memory_order_relaxed);
    if (y < range.first) range.first = y;
    range.last = y + 1;
  }
  if (range.first > range.last) range.first = range.last = 0;
  return range;
}
