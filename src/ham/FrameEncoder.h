#ifndef AVI2TESSRA_HAM_FRAMEENCODER_H_
#define AVI2TESSRA_HAM_FRAMEENCODER_H_

#include "core/Records.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/PlaneInterleaver.h"

// Encodes whole frames: every row into HAM6 codes, packed as bitplanes into
// the frame store. Rows are independent of each other (each starts afresh
// from a base colour), so the order they are encoded in changes nothing.
class FrameEncoder {
 public:
  // Encodes rows 0 to height - 1 of `frame` into the same rows of `store`;
  // nothing for a height of 0 or less. REQUIRES: height <= 216.
  void encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store);

 private:
  Ham6LineEncoder rowEncoder_;
  HamRow codes_{};
};

#endif  // AVI2TESSRA_HAM_FRAMEENCODER_H_
