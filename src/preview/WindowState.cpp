/*
 * Passes a one-time open request between threads: a flag under the mutex, with a condition
 * variable to wake the waiter.
 */
#include "preview/WindowState.h"

void WindowState::requestOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeated request must not put kOpening over a kOpen or kFailed set since.
  if (openRequested_) return;
  openRequested_ = true;
  state_.store(kOpening, std::memory_order_release);
  requested_.notify_all();
}

void WindowState::waitForOpenRequest() {
  std::unique_lock<std::mutex> lock(mutex_);
  requested_.wait(lock, [this] { return openRequested_; });
}
