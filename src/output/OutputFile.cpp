#include "output/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

OutputFile::~OutputFile() { close(); }

int OutputFile::create(const char* path) {
  close();
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  error_ = 0;
  used_ = 0;
  size_ = 0;
  if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
  return 0;
}

bool OutputFile::flush() {
  const uint8_t* data = buffer_.get();
  size_t left = used_;
  used_ = 0;
  while (left > 0 && error_ == 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    if (written == 0) {
      error_ = EIO;
      break;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return error_ == 0;
}

bool OutputFile::write(const void* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_ += size;
  while (size > 0) {
    if (used_ == kBufferSize && !flush()) return false;
    size_t part = kBufferSize - used_;
    if (part > size) part = size;
    std::memcpy(buffer_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
  return true;
}

bool OutputFile::close() {
  if (fd_ < 0) return error_ == 0;
  if (error_ == 0) flush();
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_ == 0;
}
