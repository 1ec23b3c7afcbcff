/*
 * A ring of fixed slots under one mutex: a press goes in behind the newest, and pop() takes from
 * first_.
 */
#include "preview/KeyQueue.h"

#include <algorithm>

void KeyQueue::push(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == kCapacity) {
    // With first_ at 14 it wraps to 0, and the new press takes slot (0 + 14) % 15 = 14, the one
    // just freed.
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  Entry& entry = entries_[(first_ + count_) % kCapacity];
  entry.length = std::min(text.size(), kMaxText);
  std::copy_n(text.data(), entry.length, entry.chars.data());
  ++count_;
}

std::string KeyQueue::pop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return std::string();
  const Entry& entry = entries_[first_];
  first_ = (first_ + 1) % kCapacity;
  --count_;
  return std::string(entry.chars.data(), entry.length);
}
