#ifndef AVI2TESSRA_HAM_VECTORTARGET_H_
#define AVI2TESSRA_HAM_VECTORTARGET_H_

#include <cstdint>
#include <string>
#include <vector>

// The vector instruction sets the encoders run on. Each encoder is built for
// every set Highway generates, and the best that the processor runs is
// chosen when the program runs (AVX-512, AVX2, SSE4, NEON...).

// A vector instruction set this build can encode with.
struct VectorTarget {
  int64_t id;
  std::string name;
  // 512-bit vectors: the optimal sweep's wide kernel runs on this one.
  bool wide = false;
};

// The instruction sets this processor runs and this build holds, best first;
// the portable emulation (no vector unit) is not among them.
std::vector<VectorTarget> availableVectorTargets();
// The one that encoding uses now.
VectorTarget chosenVectorTarget();
// Makes encoding use `id` (one of availableVectorTargets()), for tests and
// benchmarks; 0 goes back to the best.
void forceVectorTarget(int64_t id);

// Where an encoder runs.
enum class EncoderPath {
  kFastest,    // the processor's vector unit where it has one
  kReference,  // one row after another, the encoder every path must match
};

// Whether an encoder asked to run on `path` runs on the vector unit: on
// kFastest, where the processor has one.
bool onVectorUnit(EncoderPath path);

#endif  // AVI2TESSRA_HAM_VECTORTARGET_H_
