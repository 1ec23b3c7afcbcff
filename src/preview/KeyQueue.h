#ifndef AVI2TESSRA_PREVIEW_KEYQUEUE_H_
#define AVI2TESSRA_PREVIEW_KEYQUEUE_H_

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

// Key presses waiting for the conversion, oldest first, guarded by a lock so
// that the window's input handling and the conversion's key poll may use it
// from their own threads. Holds at most 15 presses; a press that arrives when
// it is full pushes out the oldest.
class KeyQueue {
 public:
  static constexpr size_t kCapacity = 15;
  // Texts longer than this (no key gives one) are cut.
  static constexpr size_t kMaxText = 7;

  void push(std::string_view text);
  // The oldest press, removed; the empty text when none waits. Never waits
  // for a press.
  std::string pop();

 private:
  struct Entry {
    std::array<char, kMaxText> chars{};
    size_t length = 0;
  };

  std::mutex mutex_;
  std::array<Entry, kCapacity> entries_;
  size_t first_ = 0;
  size_t count_ = 0;
};

#endif  // AVI2TESSRA_PREVIEW_KEYQUEUE_H_
