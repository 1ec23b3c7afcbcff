#include "core/PendingOutput.h"

#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Plain buffers: a signal handler may read them at any moment, so they are
// filled before `pending` says they are there, and emptied after it says not.
struct Slot {
  char newName[PATH_MAX];
  char outputName[PATH_MAX];
  std::atomic<bool> pending{false};
  std::atomic<bool> keep{false};
};
Slot slots[kMostPendingOutputs];

void settle(Slot& slot, bool keepable) {
  if (!slot.pending.exchange(false)) return;
  if (keepable && slot.keep.load()) {
    rename(slot.newName, slot.outputName);
  } else {
    unlink(slot.newName);
  }
}

}  // namespace

int setPendingOutput(const char* newPath, const char* outputPath) {
  if (std::strlen(newPath) >= PATH_MAX || std::strlen(outputPath) >= PATH_MAX) return -1;
  for (int k = 0; k < kMostPendingOutputs; ++k) {
    Slot& slot = slots[k];
    if (slot.pending.load()) continue;
    std::strcpy(slot.newName, newPath);
    std::strcpy(slot.outputName, outputPath);
    slot.keep.store(false);
    slot.pending.store(true);
    return k;
  }
  return -1;
}

void setPendingOutputKeepable(int slot, bool keepable) {
  if (slot >= 0 && slot < kMostPendingOutputs) slots[slot].keep.store(keepable);
}

void clearPendingOutput(int slot) {
  if (slot >= 0 && slot < kMostPendingOutputs) slots[slot].pending.store(false);
}

void settlePendingOutputs() {
  for (Slot& slot : slots) settle(slot, true);
}

void discardPendingOutputs() {
  for (Slot& slot : slots) settle(slot, false);
}
