#ifndef AVI2TESSRA_HAM_ROWBLOCKENCODER_H_
#define AVI2TESSRA_HAM_ROWBLOCKENCODER_H_

#include <memory>

#include "core/Records.h"

// Encodes many rows at once on the processor's vector unit. The encoder is
// serial along a row, but rows are independent, so a block of rows is turned
// on its side: each byte lane of a vector holds one row, and one walk over
// the 320 columns encodes them all with selects instead of branches. The
// result is byte for byte that of the one-row reference (Ham6LineEncoder).
//
// The instruction set is chosen when the program runs (ham/VectorTarget.h).
class RowBlockEncoder {
 public:
  RowBlockEncoder();
  ~RowBlockEncoder();
  RowBlockEncoder(const RowBlockEncoder&) = delete;
  RowBlockEncoder& operator=(const RowBlockEncoder&) = delete;

  // Encodes rows 0 to height - 1 of `frame` into `store`, as
  // FrameEncoder::encode() does. REQUIRES: 0 <= height <= 216.
  void encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store);

  // Working memory for one block of rows, laid out column by column.
  struct Scratch;

 private:
  std::unique_ptr<Scratch> scratch_;
};

#endif  // AVI2TESSRA_HAM_ROWBLOCKENCODER_H_
