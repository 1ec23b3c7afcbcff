#ifndef AVI2TESSRA_PREVIEW_PREVIEWSURFACE_H_
#define AVI2TESSRA_PREVIEW_PREVIEWSURFACE_H_

#include <array>
#include <atomic>
#include <cstdint>

#include "ham/Ham6Decoder.h"

// The 320 by 240 picture shared between the conversion, which plots into it,
// and the window, which paints the rows changed since its last painting.
//
// Each pixel and each row's changed mark is an atomic word, so plotting is
// plain stores that never wait, and the painter never sees a torn pixel. A
// row marked after the painter took its mark is painted again next time.
class PreviewSurface {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  PreviewSurface();

  // Sets row `y` to the preview colours of `colours`; a row outside changes
  // nothing.
  void plotRow(int y, const HamColourRow& colours) {
    if (static_cast<unsigned>(y) >= kHeight) return;
    std::atomic<uint32_t>* row = &pixels_[y * kWidth];
    for (int x = 0; x < kWidth; ++x) row[x].store(previewColour(colours[x]), std::memory_order_relaxed);
    changed_[y].store(1, std::memory_order_release);
  }

  // Copies every row changed since the last call into `picture` (320 by 240
  // pixels, row after row) and returns the range of rows copied as
  // [first, last); first == last when nothing changed.
  struct RowRange {
    int first = 0;
    int last = 0;
  };
  RowRange copyChangedRows(uint32_t* picture);

 private:
  std::array<std::atomic<uint32_t>, kWidth * kHeight> pixels_;
  std::array<std::atomic<uint8_t>, kHeight> changed_;
};

#endif  // AVI2TESSRA_PREVIEW_PREVIEWSURFACE_H_
