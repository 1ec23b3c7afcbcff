#ifndef AVI2TESSRA_INPUT_BYTESOURCE_H_
#define AVI2TESSRA_INPUT_BYTESOURCE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "core/ByteOrder.h"
#include "core/Status.h"
#include "core/StopRequest.h"

// A sequential, never-failing reader over a file or a block of memory.
//
// Every read takes the next n bytes; bytes at or past the end of the input
// read as 0 and no error is reported. The position counts every byte taken,
// real or not, so it may pass the length. Positions and lengths are 64-bit.
// Nothing is allocated after open.
class ByteSource {
 public:
  ByteSource() = default;
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Opens `path` for reading; a failure says why in words (errorText(), of
  // EISDIR for a directory, which could be opened but never read), and the
  // source stays empty (length 0, every byte reads as 0).
  Status openFile(const char* path);
  // Reads from `size` bytes at `data`, which must outlive the source.
  void openMemory(const uint8_t* data, size_t size);
  void close();

  // The file descriptor of an open file, -1 otherwise.
  int fd() const { return fd_; }
  uint64_t position() const { return position_; }
  // The length the input had when it was opened. A pipe's length is unknown
  // (the largest value) until its data has ended, and then it is all it held.
  uint64_t length() const { return length_; }
  bool atEnd() const { return position_ >= length_; }
  // True when a stop request cut short a read that was waiting on a pipe:
  // the input then ended where the stall began.
  bool cancelled() const { return cancelled_; }
  // What a read that waits on a stalled pipe calls every few milliseconds
  // (StallCheck); empty for nothing.
  void whileStalled(StallCheck check) { whileStalled_ = std::move(check); }

  void read(uint8_t* destination, size_t count) {
    if (count <= available()) {
      std::memcpy(destination, window_ + windowPos_, count);
      windowPos_ += count;
      position_ += count;
      return;
    }
    readSlow(destination, count);
  }
  uint8_t readByte() {
    if (available() > 0) {
      ++position_;
      return window_[windowPos_++];
    }
    uint8_t byte;
    readSlow(&byte, 1);
    return byte;
  }
  uint16_t readU16() {
    uint8_t b[2];
    read(b, 2);
    return littleEndian16(b);
  }
  uint32_t readU32() {
    uint8_t b[4];
    read(b, 4);
    return littleEndian32(b);
  }
  // The next byte, or -1 when it lies at or past the end of the input; the
  // position moves on either way.
  int nextByte() {
    if (available() > 0) {
      ++position_;
      return window_[windowPos_++];
    }
    return nextByteSlow();
  }
  void skip(uint64_t count);
  // Copies the `count` bytes that lie `ahead` bytes past the read position
  // into `destination` without moving the position, 0 for those past the end
  // of the input. Returns how many were there. A file can be looked into
  // kMostAhead bytes ahead at most; memory as far as it goes.
  size_t peek(uint64_t ahead, uint8_t* destination, size_t count);
  static constexpr size_t kMostAhead = (1 << 18) - 16;

 private:
  static constexpr size_t kBufferSize = 1 << 18;
  static constexpr uint64_t kUnknownLength = UINT64_MAX;

  size_t available() const { return windowLen_ - windowPos_; }
  void readSlow(uint8_t* destination, size_t count);
  int nextByteSlow();
  // Loads the next block of a file into the window; false at its end.
  bool refill();
  // Reads what comes next of the file into `room` bytes at `into`; 0 at its
  // end, or when a stop ended a wait on a pipe.
  size_t load(uint8_t* into, size_t room);

  int fd_ = -1;
  bool exhausted_ = true;
  StallCheck whileStalled_;
  bool cancelled_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* window_ = nullptr;
  size_t windowPos_ = 0;
  size_t windowLen_ = 0;
  uint64_t position_ = 0;
  uint64_t length_ = 0;
  uint64_t loaded_ = 0;  // bytes read from the file so far
};

#endif  // AVI2TESSRA_INPUT_BYTESOURCE_H_
