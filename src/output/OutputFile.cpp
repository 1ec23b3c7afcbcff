#include "output/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/StopRequest.h"

namespace {

// How long a record already begun on a blocked pipe may take to finish once
// a stop has been requested.
constexpr auto kFinishRecordGrace = std::chrono::milliseconds(150);
// How often a full pipe is looked at for room.
constexpr int kRoomCheckIntervalMs = 5;
// A pipe holds its bytes in whole pages: a page partly read still takes a
// place, and a write may start a new page rather than fill a used one.
constexpr size_t kPipePage = 4096;

size_t pagesFor(size_t bytes) { return (bytes + kPipePage - 1) / kPipePage; }

// The most pages `unread` bytes can hold in a pipe written one record of
// `recordBytes` at a time. The kernel puts the tail of a write into the last
// page only when the whole tail fits there, and starts new pages otherwise,
// so a record takes up to pagesFor(recordBytes) pages however few bytes its
// last one holds; the unread bytes are the last of what was written: whole
// records, the end of a record partly read, and maybe the header.
size_t pagesHeld(size_t unread, size_t recordBytes) {
  if (unread == 0) return 0;
  if (recordBytes == 0) return pagesFor(unread) + 1;
  const size_t wholeRecords = unread / recordBytes;
  return wholeRecords * pagesFor(recordBytes) + pagesFor(unread % recordBytes) + 2;
}

}  // namespace

OutputFile::OutputFile() : buffer_(new uint8_t[kBufferSize]) {}

OutputFile::~OutputFile() { (void)finish(false); }

OpenStatus OutputFile::open(const char* path) {
  (void)finish(false);
  failure_ = Status();
  if (OpenStatus opened = output_.open(path, WholeOutput::Link::kFollow); !opened.ok()) return opened;
  startWriting();
  return Status();
}

void OutputFile::startWriting() {
  const int fd = output_.fd();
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
  dropped_ = false;
  cut_ = false;
  used_ = ended_ = 0;
  recordEnds_.clear();
  onDisk_ = size_ = 0;
  recordsOnDisk_ = 0;
}

Status OutputFile::status() const { return failure_; }

Status OutputFile::begin() { return fd_ < 0 && failure_.ok() ? Status::fromErrno(EBADF) : status(); }

bool OutputFile::waitForRoom(size_t size) {
  const size_t pages = static_cast<size_t>(pipeCapacity_) / kPipePage;
  // Past what the pipe holds when empty, the record can only go in parts.
  if (pagesFor(size) + 1 > pages) return true;
  for (;;) {
    int unread = 0;
    if (ioctl(fd_, FIONREAD, &unread) != 0) return true;
    const size_t taken = pagesHeld(static_cast<size_t>(std::max(unread, 0)), size);
    if (taken + pagesFor(size) <= pages) return true;
    if (!pauseUnlessStopped(kRoomCheckIntervalMs, whileStalled_)) return false;
  }
}

size_t OutputFile::writeOut(const uint8_t* data, size_t size) {
  using Clock = std::chrono::steady_clock;
  if (pipeCapacity_ > 0 && !waitForRoom(size)) {
    dropped_ = true;
    return 0;
  }
  const size_t total = size;
  Clock::time_point giveUpAt{};
  while (size > 0 && failure_.ok()) {
    if (!regular_ && !waitForIo(fd_, POLLOUT, whileStalled_)) {
      if (size == total) {
        dropped_ = true;  // nothing of it written: drop it whole
        return 0;
      }
      if (giveUpAt == Clock::time_point{}) giveUpAt = Clock::now() + kFinishRecordGrace;
      if (Clock::now() >= giveUpAt) {
        dropped_ = true;
        return total - size;
      }
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, 10);
    }
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR && errno != EAGAIN) failure_ = Status::fromErrno(errno);
      continue;
    }
    if (written == 0) {
      failure_ = Status::fromErrno(EIO);
      break;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return total - size;
}

bool OutputFile::flush() {
  if (failure_.ok() && !dropped_) {
    const size_t done = writeOut(buffer_.get(), ended_);
    if (done == ended_ && failure_.ok()) {
      if (!dropped_) {
        onDisk_ += ended_;
        recordsOnDisk_ += recordEnds_.size();
      }
    } else {
      // Keep every record that reached the file whole; on a regular file,
      // cut off the part of the next one. Should even that fail, there is
      // nothing more to do.
      const auto whole = std::upper_bound(recordEnds_.begin(), recordEnds_.end(), done);
      onDisk_ += whole == recordEnds_.begin() ? 0 : *(whole - 1);
      recordsOnDisk_ += static_cast<uint64_t>(whole - recordEnds_.begin());
      if (regular_) {
        const int ignored = ftruncate(fd_, static_cast<off_t>(onDisk_));
        (void)ignored;
      } else if (done > 0 && (whole == recordEnds_.begin() || *(whole - 1) != done)) {
        cut_ = true;  // part of a record went out and cannot be taken back
      }
    }
    // A new file that holds a frame's record after the header is worth keeping.
    if (recordsOnDisk_ > 1) output_.markKeepable(true);
  }
  std::memmove(buffer_.get(), buffer_.get() + ended_, used_ - ended_);
  used_ -= ended_;
  ended_ = 0;
  recordEnds_.clear();
  return failure_.ok();
}

Status OutputFile::write(const void* data, size_t size) {
  if (fd_ < 0 || !failure_.ok()) return begin();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (used_ == kBufferSize) {
      // A record longer than the buffer cannot be kept whole.
      if (ended_ == 0) ended_ = used_;
      if (!flush()) return status();
    }
    size_t part = kBufferSize - used_;
    if (part > size) part = size;
    std::memcpy(buffer_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
  return Status();
}

Status OutputFile::endRecord() {
  if (fd_ < 0 || !failure_.ok()) return begin();
  size_ += used_ - ended_;
  ended_ = used_;
  recordEnds_.push_back(ended_);
  if (!regular_ && !flush()) return status();
  return Status();
}

void OutputFile::closeFd() {
  if (Status closed = output_.close(); !closed.ok() && failure_.ok()) failure_ = closed;
  fd_ = -1;
}

Status OutputFile::finish(bool keep) {
  if (fd_ < 0) return status();
  used_ = ended_;  // a record not ended never reaches the file
  if (failure_.ok()) flush();
  closeFd();
  // A run that failed replaces the old output only with a frame's worth of
  // whole records: a header alone, or nothing, is no better than it.
  if (!failure_.ok() && recordsOnDisk_ < 2) keep = false;
  if (Status put = output_.finish(keep); !put.ok() && failure_.ok()) failure_ = put;
  return status();
}
