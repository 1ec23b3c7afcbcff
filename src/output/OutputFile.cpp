#include "output/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/FileBeside.h"
#include "core/PendingOutput.h"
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

Status OutputFile::open(const char* path) {
  (void)finish(false);
  error_ = 0;
  folderRefused_.clear();
  int fd = -1;
  if (*path == 0) return Status::fromErrno(ENOENT);
  struct stat existing;
  const bool exists = std::strcmp(path, "-") != 0 && stat(path, &existing) == 0;
  if (std::strcmp(path, "-") == 0) {
    fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Status::fromErrno(errno);
  } else if ((exists && S_ISDIR(existing.st_mode)) || path[std::strlen(path) - 1] == '/') {
    // A name ending in "/" can only be a directory, as open() says.
    return Status::fromErrno(EISDIR);
  } else if (exists && !S_ISREG(existing.st_mode)) {
    fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Status::fromErrno(errno);
  } else if (int error = openNewFileFor(path, exists ? &existing : nullptr, fd)) {
    return Status::fromErrno(error);
  }
  startWriting(fd);
  return Status();
}

int OutputFile::openNewFileFor(const char* path, const struct stat* existing, int& fd) {
  if (existing && access(path, W_OK) != 0) return errno;
  // A link is followed: the file it names is the one replaced.
  std::string target = path;
  if (existing) {
    if (char* resolved = realpath(path, nullptr)) {
      target = resolved;
      free(resolved);
    }
  }
  std::string name;
  fd = makeFileBeside(target, name);
  if (fd < 0) {
    // The new file is made in the output's folder: unless there is no such
    // folder, it is the folder that refused it (read-only, full).
    const int error = errno;
    if (error != ENOENT) folderRefused_ = folderOf(target);
    return error;
  }
  if (existing) {
    fchmod(fd, existing->st_mode & 07777);
    const int ignored = fchown(fd, existing->st_uid, existing->st_gid);  // only root may; best effort
    (void)ignored;
  }
  newPath_ = name;
  outputPath_ = target;
  pendingSlot_ = setPendingOutput(newPath_.c_str(), outputPath_.c_str());
  return 0;
}

void OutputFile::startWriting(int fd) {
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

Status OutputFile::status() const { return error_ == 0 ? Status() : Status::fromErrno(error_); }

Status OutputFile::begin() { return fd_ < 0 && error_ == 0 ? Status::fromErrno(EBADF) : status(); }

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
  while (size > 0 && error_ == 0) {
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
  return total - size;
}

bool OutputFile::flush() {
  if (error_ == 0 && !dropped_) {
    const size_t done = writeOut(buffer_.get(), ended_);
    if (done == ended_ && error_ == 0) {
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
    if (recordsOnDisk_ > 1) setPendingOutputKeepable(pendingSlot_, true);
  }
  std::memmove(buffer_.get(), buffer_.get() + ended_, used_ - ended_);
  used_ -= ended_;
  ended_ = 0;
  recordEnds_.clear();
  return error_ == 0;
}

Status OutputFile::write(const void* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return begin();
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
  if (fd_ < 0 || error_ != 0) return begin();
  size_ += used_ - ended_;
  ended_ = used_;
  recordEnds_.push_back(ended_);
  if (!regular_ && !flush()) return status();
  return Status();
}

void OutputFile::closeFd() {
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
}

Status OutputFile::finish(bool keep) {
  if (fd_ < 0) return status();
  used_ = ended_;  // a record not ended never reaches the file
  if (error_ == 0) flush();
  closeFd();
  if (!newPath_.empty()) {
    // A run that failed replaces the old output only with a frame's worth of
    // whole records: a header alone, or nothing, is no better than it.
    if (error_ != 0 && recordsOnDisk_ < 2) keep = false;
    if (keep && std::rename(newPath_.c_str(), outputPath_.c_str()) != 0) {
      if (error_ == 0) error_ = errno;
      keep = false;
    }
    if (!keep) unlink(newPath_.c_str());
    clearPendingOutput(pendingSlot_);
    pendingSlot_ = -1;
    newPath_.clear();
  }
  return status();
}
