/*
 * Builds the greedy or the optimal encoder behind one interface, handing each only its own
 * settings.
 */
#include "ham/EncoderChoice.h"

#include "ham/GreedyFrameEncoder.h"

std::unique_ptr<FrameEncoder> makeFrameEncoder(const EncoderChoice& choice, EncoderPath path) {
  if (!choice.optimal) return std::make_unique<GreedyFrameEncoder>(choice.dithering, path);
  return std::make_unique<OptimalFrameEncoder>(choice.settings, path);
}
