/*
 * Answers which instruction sets can encode, with listing, choosing and forcing all resting on
 * Highway's one process-wide supported set.
 */
#include "ham/VectorTarget.h"

#include "hwy/targets.h"

std::vector<VectorTarget> availableVectorTargets() {
  std::vector<VectorTarget> targets;
  for (int64_t id : hwy::SupportedAndGeneratedTargets()) {
    if (id == HWY_EMU128 || id == HWY_SCALAR) continue;
    // Better x86 sets have lower ids, so `<=` means AVX3 or better.
    targets.push_back({id, hwy::TargetName(id), HWY_ARCH_X86 && id <= HWY_AVX3});
  }
  return targets;
}

VectorTarget chosenVectorTarget() {
  // The best of what the processor runs, as dispatch chooses it.
  const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
  // Keeps only the lowest set bit, the best target: 0b1100 gives 0b0100.
  const int64_t best = targets & -targets;
  return {best, hwy::TargetName(best)};
}

// Until reset with 0, this also narrows availableVectorTargets() to `id`.
void forceVectorTarget(int64_t id) { hwy::SetSupportedTargetsForTest(id); }

bool onVectorUnit(EncoderPath path) { return path == EncoderPath::kFastest && !availableVectorTargets().empty(); }
