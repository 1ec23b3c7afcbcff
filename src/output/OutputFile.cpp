#include "output/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/StopRequest.h"

namespace {

// How long a record already begun on a blocked pipe may take to finish once
// a stop has been requested.
constexpr auto kFinishRecordGrace = std::chrono::milliseconds(150);
// How often a full pipe is looked at for room.
constexpr int kRoomCheckIntervalMs = 5;

}  // namespace

OutputFile::OutputFile() : buffer_(new uint8_t[kBufferSize]) {}

OutputFile::~OutputFile() { close(); }

int OutputFile::open(const char* path) {
  close();
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat info;
  regular_ = fstat(fd, &info) != 0 || S_ISREG(info.st_mode);
  // Anything else is waited on with poll(), and must then take what fits.
  if (!regular_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  pipeCapacity_ = 0;
  if (S_ISFIFO(info.st_mode)) {
    // Room for the largest record, so that every record can go in whole.
    fcntl(fd, F_SETPIPE_SZ, kBufferSize);
    pipeCapacity_ = std::max(0, fcntl(fd, F_GETPIPE_SZ));
  }
  fd_ = fd;
  error_ = 0;
  dropped_ = false;
  used_ = ended_ = 0;
  onDisk_ = size_ = 0;
  return 0;
}

bool OutputFile::begin() {
  if (fd_ < 0) return false;
  if (regular_ && ftruncate(fd_, 0) != 0) error_ = errno;
  return error_ == 0;
}

bool OutputFile::waitForRoom(size_t size) {
  if (size > static_cast<size_t>(pipeCapacity_)) return true;
  for (;;) {
    int unread = 0;
    if (ioctl(fd_, FIONREAD, &unread) != 0 || static_cast<size_t>(pipeCapacity_ - unread) >= size) return true;
    if (!pauseUnlessStopped(kRoomCheckIntervalMs)) return false;
  }
}

bool OutputFile::writeOut(const uint8_t* data, size_t size) {
  using Clock = std::chrono::steady_clock;
  if (pipeCapacity_ > 0 && !waitForRoom(size)) {
    dropped_ = true;
    return true;
  }
  const size_t total = size;
  Clock::time_point giveUpAt{};
  while (size > 0 && error_ == 0) {
    if (!regular_ && !waitForIo(fd_, POLLOUT)) {
      if (size == total) {
        dropped_ = true;  // nothing of it written: drop it whole
        return true;
      }
      if (giveUpAt == Clock::time_point{}) giveUpAt = Clock::now() + kFinishRecordGrace;
      if (Clock::now() >= giveUpAt) {
        dropped_ = true;
        return true;
      }
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, 10);
    }
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR && errno != EAGAIN) error_ = errno;
      continue;
    }
    if (written == 0) {
      error_ = EIO;
      break;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return error_ == 0;
}

bool OutputFile::flush() {
  if (error_ == 0 && !dropped_) {
    if (writeOut(buffer_.get(), ended_)) {
      onDisk_ += dropped_ ? 0 : ended_;
    } else if (regular_) {
      // Part of the records may have reached the disk: cut back to the last
      // whole one. Should even that fail, there is nothing more to do.
      const int ignored = ftruncate(fd_, static_cast<off_t>(onDisk_));
      (void)ignored;
    }
  }
  std::memmove(buffer_.get(), buffer_.get() + ended_, used_ - ended_);
  used_ -= ended_;
  ended_ = 0;
  return error_ == 0;
}

bool OutputFile::write(const void* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (used_ == kBufferSize) {
      // A record longer than the buffer cannot be kept whole.
      if (ended_ == 0) ended_ = used_;
      if (!flush()) return false;
    }
    size_t part = kBufferSize - used_;
    if (part > size) part = size;
    std::memcpy(buffer_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
  return true;
}

bool OutputFile::endRecord() {
  if (fd_ < 0 || error_ != 0) return false;
  size_ += used_ - ended_;
  ended_ = used_;
  if (!regular_) return flush();
  return true;
}

bool OutputFile::close() {
  if (fd_ < 0) return error_ == 0;
  used_ = ended_;  // a record not ended never reaches the file
  if (error_ == 0) flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}
