#include "core/PendingOutput.h"

#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Plain buffers: a signal handler may read them at any moment, so they are
// filled before `pending` says they are there, and emptied after it says not.
char newName[PATH_MAX];
char outputName[PATH_MAX];
std::atomic<bool> pending{false};
std::atomic<bool> keep{false};

}  // namespace

void setPendingOutput(const char* newPath, const char* outputPath) {
  pending.store(false);
  if (std::strlen(newPath) >= sizeof newName || std::strlen(outputPath) >= sizeof outputName) return;
  std::strcpy(newName, newPath);
  std::strcpy(outputName, outputPath);
  keep.store(false);
  pending.store(true);
}

void setPendingOutputKeepable(bool keepable) { keep.store(keepable); }

void clearPendingOutput() { pending.store(false); }

void settlePendingOutput() {
  if (!pending.exchange(false)) return;
  if (keep.load()) {
    rename(newName, outputName);
  } else {
    unlink(newName);
  }
}
