#ifndef AVI2TESSRA_TESTS_SUPPORT_MEMORYOUTPUT_H_
#define AVI2TESSRA_TESTS_SUPPORT_MEMORYOUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "output/RecordOutput.h"

// An output in memory that holds the records ended, and is full after
// `room` bytes, as a disk fills: the write that does not fit fails, and so
// does every call after it.
class MemoryOutput : public RecordOutput {
 public:
  explicit MemoryOutput(size_t room = std::numeric_limits<size_t>::max()) : room_(room) {}

  Status write(const void* data, size_t size) override {
    if (failed_ || bytes.size() + underWay_.size() + size > room_) return failed_ = true, full();
    const auto* from = static_cast<const uint8_t*>(data);
    underWay_.insert(underWay_.end(), from, from + size);
    return Status();
  }
  Status endRecord() override {
    if (failed_) return full();
    bytes.insert(bytes.end(), underWay_.begin(), underWay_.end());
    underWay_.clear();
    ++records;
    return Status();
  }
  void whileStalled(StallCheck) override {}
  Status begin() override { return failed_ ? full() : Status(); }
  Status finish(bool) override { return failed_ ? full() : Status(); }
  uint64_t size() const override { return bytes.size(); }
  uint64_t recordsReached() const override { return static_cast<uint64_t>(records); }
  bool endsInCutRecord() const override { return false; }

  std::vector<uint8_t> bytes;  // the records ended, whole
  int records = 0;

 private:
  static Status full() { return Status::failure("No space left on device"); }

  size_t room_;
  bool failed_ = false;
  std::vector<uint8_t> underWay_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_MEMORYOUTPUT_H_
