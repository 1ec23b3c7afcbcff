#include "preview/Preview.h"

#include "core/CoarseClock.h"

namespace {

// The window paints about 60 times a second; a frame decoded more often
// would never be seen.
constexpr int64_t kShowInterval = 1000000000 / 60;

}  // namespace

void Preview::showFrame(const FrameStore& store, int height) {
  const WindowState::State state = state_.get();
  if (state != WindowState::kOpen && state != WindowState::kOpening) return;
  const int64_t now = coarseNanoseconds();
  if (now < nextShowNanoseconds_) return;
  nextShowNanoseconds_ = now + kShowInterval;
  for (int y = 0; y < height; ++y) {
    decodeStoredRow(store, y, colours_);
    surface_.plotRow(y, colours_);
  }
}

std::string Preview::pollKey() {
  if (!consoleKeysStarted_) {
    consoleKeys_.start();
    consoleKeysStarted_ = true;
  }
  if (state_.get() == WindowState::kOpen) {
    std::string key = keys_.pop();
    if (!key.empty()) return key;
  }
  return consoleKeys_.poll();
}
