/*
 * Passes one open request with its row count between threads; the mutex-guarded flag keeps the
 * first request and ignores later ones.
 */
#include "preview/WindowState.h"

void WindowState::requestOpen(int shownRows) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (openRequested_) return;
  openRequested_ = true;
  shownRows_ = shownRows;
  state_.store(kOpening, std::memory_order_release);
  requested_.notify_all();
}

int WindowState::waitForOpenRequest() {
  std::unique_lock<std::mutex> lock(mutex_);
  requested_.wait(lock, [this] { return openRequested_; });
  return shownRows_;
}
