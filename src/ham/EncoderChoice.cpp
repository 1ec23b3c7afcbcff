/*
 * Makes the frame encoder a choice asks for, greedy or optimal.
 */
#include "ham/EncoderChoice.h"

#include "ham/GreedyFrameEncoder.h"
#include "ham/VectorTarget.h"

std::unique_ptr<FrameEncoder> makeFrameEncoder(const EncoderChoice& choice, EncoderPath path) {
  if (!choice.optimal) return std::make_unique<GreedyFrameEncoder>(choice.dithering, path);
  // Worked out here for the optimal encoder; the greedy one makes this test itself.
  const bool vector = path == EncoderPath::kFastest && !availableVectorTargets().empty();
  return std::make_unique<OptimalFrameEncoder>(choice.settings, vector);
}
