#include "core/WholeOutput.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/ErrorText.h"
#include "core/FileBeside.h"
#include "core/PendingOutput.h"
#include "core/StopRequest.h"

namespace {

// How often a FIFO without a reader is looked at again.
constexpr int kReaderCheckIntervalMs = 20;

}  // namespace

WholeOutput::~WholeOutput() { (void)finish(false); }

Status WholeOutput::open(const std::string& path, Link link) {
  (void)finish(false);
  path_ = target_ = path;
  if (path.empty()) return Status::fromErrno(ENOENT);
  if (path.back() == '/') return Status::fromErrno(EISDIR);
  if (path == "-" && link == Link::kFollow) {
    // Standard output, as the shell gave it: written into, never replaced.
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return Status::fromErrno(errno);
    streams_ = true;
    return Status();
  }
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode) && link == Link::kFollow) {
    // A link that leads nowhere is replaced, as a new name would be made.
    struct stat led;
    if (stat(path.c_str(), &led) == 0) {
      info = led;
      if (char* resolved = realpath(path.c_str(), nullptr)) {
        target_ = resolved;
        free(resolved);
      }
    } else {
      exists = false;
    }
  }
  if (exists && S_ISDIR(info.st_mode)) return Status::fromErrno(EISDIR);
  if (exists && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    if (link == Link::kReplace) return Status::failure("is a FIFO or a device, not a file this program made");
    // A FIFO takes a writer only once it has a reader: waited for here, so
    // that a stop asked for meanwhile ends the wait.
    while ((fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
      if (!pauseUnlessStopped(kReaderCheckIntervalMs))
        return Status::failure(stopWords() + " while it waited for a reader");
    }
    if (fd_ < 0) return Status::fromErrno(errno);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    streams_ = true;
    return Status();
  }
  if (exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    return Status::failure("is not a regular file, a FIFO or a character device");
  }
  // A regular file the program may not write is not replaced either.
  if (exists && S_ISREG(info.st_mode) && access(target_.c_str(), W_OK) != 0) return Status::fromErrno(errno);
  fd_ = makeFileBeside(target_, newPath_);
  if (fd_ < 0) {
    const int failure = errno;
    newPath_.clear();
    return Status::fromErrno(failure);
  }
  if (exists && S_ISREG(info.st_mode)) fchmod(fd_, info.st_mode & 07777);
  streams_ = false;
  slot_ = setPendingOutput(newPath_.c_str(), target_.c_str());
  return Status();
}

void WholeOutput::markKeepable(bool keepable) { setPendingOutputKeepable(slot_, keepable); }

Status WholeOutput::finish(bool keep) {
  std::string error;
  if (fd_ >= 0 && close(fd_) != 0 && keep) error = errorText(errno);
  fd_ = -1;
  if (!newPath_.empty()) {
    if (error.empty() && keep && std::rename(newPath_.c_str(), target_.c_str()) != 0) error = errorText(errno);
    if (!keep || !error.empty()) unlink(newPath_.c_str());
    clearPendingOutput(slot_);
    slot_ = -1;
    newPath_.clear();
  }
  streams_ = false;
  return error.empty() ? Status() : Status::failure(error);
}
