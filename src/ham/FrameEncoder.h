#ifndef AVI2TESSRA_HAM_FRAMEENCODER_H_
#define AVI2TESSRA_HAM_FRAMEENCODER_H_

#include <memory>

#include "core/Records.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/OptimalFrameEncoder.h"
#include "ham/RowBlockEncoder.h"

// Encodes whole frames: every row into HAM6 codes, packed as bitplanes into
// the frame store. The greedy encoder's rows are independent of each other
// (each starts afresh from a base colour), so the order they are encoded in
// changes nothing; the optimal encoder's may look at the row above and the
// frame before (OptimalFrameEncoder).
class FrameEncoder {
 public:
  enum class Path {
    kFastest,    // the row-block encoder where the processor has a vector unit
    kReference,  // one row after another, the encoder every path must match
  };
  explicit FrameEncoder(Path path = Path::kFastest);

  // From now on each row gets the codes of least error (OptimalFrameEncoder)
  // instead of avi2tessra's greedy choice, dithered as `settings` say; the
  // `dithering` of encode() is then not looked at.
  void useOptimal(const OptimalSettings& settings);

  // Encodes rows 0 to height - 1 of `frame` into the same rows of `store`;
  // nothing for a height of 0 or less. REQUIRES: height <= 216.
  void encode(const SourceFrame& frame, int height, bool dithering, FrameStore& store);

 private:
  const bool vector_;
  Ham6LineEncoder rowEncoder_;
  HamRow codes_{};
  RowBlockEncoder blockEncoder_;
  std::unique_ptr<OptimalFrameEncoder> optimal_;
};

#endif  // AVI2TESSRA_HAM_FRAMEENCODER_H_
