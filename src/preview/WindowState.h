#ifndef AVI2TESSRA_PREVIEW_WINDOWSTATE_H_
#define AVI2TESSRA_PREVIEW_WINDOWSTATE_H_

#include <atomic>
#include <condition_variable>
#include <mutex>

// Where the preview window stands, shared by the two threads: the
// conversion asks for the window (requestOpen()), the window's thread waits
// for that request, then says whether the window opened, and later whether
// its display was lost.
class WindowState {
 public:
  enum State { kNotAsked, kOpening, kOpen, kFailed };

  // Conversion thread. Never waits for the window. `shownRows` (1 to 240)
  // are the top rows of the surface the window shows, scaled and centred.
  void requestOpen(int shownRows);
  // Window's thread: waits until requestOpen() has been called; returns its
  // shownRows.
  int waitForOpenRequest();
  // Window's thread: kOpen or kFailed.
  void set(State state) { state_.store(state, std::memory_order_release); }

  State get() const { return state_.load(std::memory_order_acquire); }

 private:
  std::atomic<State> state_{kNotAsked};
  std::mutex mutex_;
  std::condition_variable requested_;
  bool openRequested_ = false;
  int shownRows_ = 0;
};

#endif  // AVI2TESSRA_PREVIEW_WINDOWSTATE_H_
