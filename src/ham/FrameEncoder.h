#ifndef AVI2TESSRA_HAM_FRAMEENCODER_H_
#define AVI2TESSRA_HAM_FRAMEENCODER_H_

#include "core/Records.h"

// Encodes whole frames: every row into HAM6 codes, packed as bitplanes into
// the frame store. Two kinds do it: avi2tessra's greedy choice
// (GreedyFrameEncoder) and the codes of least error (OptimalFrameEncoder),
// each made whole, settings and all, by makeFrameEncoder().
class FrameEncoder {
 public:
  virtual ~FrameEncoder() = default;

  // Encodes rows 0 to height - 1 of `frame` into the same rows of `store`;
  // nothing for a height of 0 or less. REQUIRES: height <= 216.
  virtual void encode(const SourceFrame& frame, int height, FrameStore& store) = 0;
};

#endif  // AVI2TESSRA_HAM_FRAMEENCODER_H_
