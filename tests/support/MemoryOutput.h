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

  bool write(const void* data, size_t size) override {
    if (failed_ || bytes.size() + underWay_.size() + size > room_) return failed_ = true, false;
    const auto* from = static_cast<const uint8_t*>(data);
    underWay_.insert(underWay_.end(), from, from + size);
    return true;
  }
  bool endRecord() override {
    if (failed_) return false;
    bytes.insert(bytes.end(), underWay_.begin(), underWay_.end());
    underWay_.clear();
    ++records;
    return true;
  }
  void whileStalled(StallCheck) override {}

  std::vector<uint8_t> bytes;  // the records ended, whole
  int records = 0;

 private:
  size_t room_;
  bool failed_ = false;
  std::vector<uint8_t> underWay_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_MEMORYOUTPUT_H_
