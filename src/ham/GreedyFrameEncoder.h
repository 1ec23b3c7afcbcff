#ifndef AVI2TESSRA_HAM_GREEDYFRAMEENCODER_H_
#define AVI2TESSRA_HAM_GREEDYFRAMEENCODER_H_

#include <optional>

#include "core/Records.h"
#include "ham/FrameEncoder.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/RowBlockEncoder.h"
#include "ham/VectorTarget.h"

// avi2tessra's choice of codes (Ham6LineEncoder), from 5 bits a component,
// with its checkerboard dithering or without. Rows are independent of each
// other (each starts afresh from a base colour), so the row-block encoder
// takes many at once where the processor has a vector unit.
class GreedyFrameEncoder : public FrameEncoder {
 public:
  GreedyFrameEncoder(bool dithering, EncoderPath path);

  void encode(const SourceFrame& frame, int height, FrameStore& store) override;

 private:
  const bool dithering_;
  // The row-block encoder where the processor has a vector unit, else none:
  // the one-row reference then does the work.
  std::optional<RowBlockEncoder> blockEncoder_;
  Ham6LineEncoder rowEncoder_;
  HamRow codes_{};
};

#endif  // AVI2TESSRA_HAM_GREEDYFRAMEENCODER_H_
