#include "input/ByteSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/StopRequest.h"

ByteSource::~ByteSource() { close(); }

Status ByteSource::openFile(const char* path) {
  close();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno(errno);
  struct stat info;
  const int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (error != 0) {
    ::close(fd);
    return Status::fromErrno(error);
  }
  fd_ = fd;
  // A pipe has no length when it is opened: its end is where its data ends.
  length_ = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : kUnknownLength;
  if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
  window_ = buffer_.get();
  exhausted_ = false;
  return Status();
}

void ByteSource::openMemory(const uint8_t* data, size_t size) {
  close();
  window_ = data;
  windowLen_ = size;
  length_ = size;
}

void ByteSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  exhausted_ = true;
  cancelled_ = false;
  window_ = nullptr;
  windowPos_ = windowLen_ = 0;
  position_ = length_ = loaded_ = 0;
}

size_t ByteSource::load(uint8_t* into, size_t room) {
  if (exhausted_) return 0;
  for (;;) {
    // A pipe may stall for ever; a stop requested meanwhile ends it here.
    if (length_ == kUnknownLength && !waitForIo(fd_, POLLIN, whileStalled_)) {
      cancelled_ = true;
      exhausted_ = true;
      length_ = loaded_;
      return 0;
    }
    ssize_t got = ::read(fd_, into, room);
    if (got > 0) {
      loaded_ += static_cast<uint64_t>(got);
      return static_cast<size_t>(got);
    }
    if (got < 0 && errno == EINTR) continue;
    // The end of the file, or a file that cannot be read (a directory, a
    // failing disk): from here on every byte reads as 0.
    exhausted_ = true;
    if (length_ == kUnknownLength) length_ = loaded_;
    return 0;
  }
}

bool ByteSource::refill() {
  // Called with the window used up; at the end it stays so (a source in
  // memory has no buffer to point it at).
  const size_t got = load(buffer_.get(), kBufferSize);
  if (got == 0) return false;
  window_ = buffer_.get();
  windowPos_ = 0;
  windowLen_ = got;
  return true;
}

size_t ByteSource::peek(uint64_t ahead, uint8_t* destination, size_t count) {
  if (fd_ >= 0 && ahead + count > available() && ahead + count <= kBufferSize) {
    // The unread bytes to the front of the buffer, and more after them.
    const size_t unread = available();
    std::memmove(buffer_.get(), window_ + windowPos_, unread);
    window_ = buffer_.get();
    windowPos_ = 0;
    windowLen_ = unread;
    while (windowLen_ < ahead + count) {
      const size_t got = load(buffer_.get() + windowLen_, kBufferSize - windowLen_);
      if (got == 0) break;
      windowLen_ += got;
    }
  }
  const size_t there = ahead >= available() ? 0 : std::min<size_t>(count, available() - static_cast<size_t>(ahead));
  if (there > 0) std::memcpy(destination, window_ + windowPos_ + ahead, there);
  std::memset(destination + there, 0, count - there);
  return there;
}

void ByteSource::readSlow(uint8_t* destination, size_t count) {
  position_ += count;
  while (count > 0) {
    if (available() == 0 && !refill()) {
      std::memset(destination, 0, count);
      return;
    }
    size_t part = std::min(count, available());
    std::memcpy(destination, window_ + windowPos_, part);
    windowPos_ += part;
    destination += part;
    count -= part;
  }
}

int ByteSource::nextByteSlow() {
  // A pipe learns its length only when a refill finds its end.
  if (position_ >= length_ || !refill()) {
    ++position_;
    return -1;
  }
  ++position_;
  return window_[windowPos_++];
}

void ByteSource::skip(uint64_t count) {
  position_ += count;
  const uint64_t buffered = std::min<uint64_t>(count, available());
  windowPos_ += static_cast<size_t>(buffered);
  count -= buffered;
  // Passing over a large payload of a file (an index, another stream's data)
  // needs none of its bytes: moving the file position is the same as reading.
  if (count > kBufferSize && !exhausted_ && length_ != kUnknownLength &&
      lseek(fd_, static_cast<off_t>(count), SEEK_CUR) >= 0) {
    loaded_ += count;
    return;
  }
  while (count > 0) {
    if (available() == 0 && !refill()) return;
    size_t part = static_cast<size_t>(std::min<uint64_t>(count, available()));
    windowPos_ += part;
    count -= part;
  }
}
