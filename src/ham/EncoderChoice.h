#ifndef AVI2TESSRA_HAM_ENCODERCHOICE_H_
#define AVI2TESSRA_HAM_ENCODERCHOICE_H_

#include <memory>

#include "ham/FrameEncoder.h"
#include "ham/OptimalFrameEncoder.h"
#include "ham/VectorTarget.h"

// The encoder a run uses, and how.
struct EncoderChoice {
  bool optimal = false;
  bool dithering = true;     // the greedy encoder's checkerboard
  OptimalSettings settings;  // the optimal encoder's
};

// The encoder `choice` names, on `path`.
std::unique_ptr<FrameEncoder> makeFrameEncoder(const EncoderChoice& choice, EncoderPath path = EncoderPath::kFastest);

#endif  // AVI2TESSRA_HAM_ENCODERCHOICE_H_
