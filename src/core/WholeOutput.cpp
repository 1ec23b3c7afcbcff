#include "core/WholeOutput.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/FileBeside.h"
#include "core/PendingOutput.h"
#include "core/StopRequest.h"

namespace {

// How often a FIFO without a reader is looked at again.
constexpr int kReaderCheckIntervalMs = 20;

// What `path` names, a link followed with kFollow: false when nothing does
// (a link that leads nowhere among them).
bool lookUp(const std::string& path, WholeOutput::Link link, struct stat& info) {
  if (lstat(path.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode) && link == WholeOutput::Link::kFollow) return stat(path.c_str(), &info) == 0;
  return true;
}

bool streamsAsItStands(const struct stat& info) { return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode); }

}  // namespace

WholeOutput::~WholeOutput() { (void)finish(false); }

bool WholeOutput::wouldStream(const std::string& path, Link link) {
  if (path == "-" && link == Link::kFollow) return true;
  struct stat info;
  return !path.empty() && lookUp(path, link, info) && streamsAsItStands(info);
}

OpenStatus WholeOutput::open(const std::string& path, Link link) {
  (void)finish(false);
  path_ = target_ = path;
  if (path.empty()) return Status::fromErrno(ENOENT);
  // A name ending in "/" can only be a directory, as open() says.
  if (path.back() == '/') return Status::fromErrno(EISDIR);
  if (path == "-" && link == Link::kFollow) {
    // Standard output, as the shell gave it: written into, never replaced.
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return Status::fromErrno(errno);
    streams_ = true;
    return Status();
  }
  struct stat info;
  const bool exists = lookUp(path, link, info);
  if (exists && S_ISDIR(info.st_mode)) return Status::fromErrno(EISDIR);
  if (exists && streamsAsItStands(info)) {
    if (link == Link::kReplace) return Status::refused("is a FIFO or a device, not a file this program made");
    // A FIFO takes a writer only once it has a reader: waited for here, so
    // that a stop asked for meanwhile ends the wait.
    while ((fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
      if (!pauseUnlessStopped(kReaderCheckIntervalMs))
        return Status::stopped(stopWords() + " while it waited for a reader");
    }
    if (fd_ < 0) return Status::fromErrno(errno);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    streams_ = true;
    return Status();
  }
  if (exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    return Status::refused("is not a regular file, a FIFO or a character device");
  }
  const bool replacesFile = exists && S_ISREG(info.st_mode);
  // A regular file the program may not write is not replaced either.
  if (replacesFile && access(path.c_str(), W_OK) != 0) return Status::fromErrno(errno);
  if (replacesFile && link == Link::kFollow) {
    // The file a link leads to is the one replaced.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target_ = resolved;
      free(resolved);
    }
  }
  if (Status made = makeFileBeside(target_, fd_, newPath_); !made.ok()) {
    // The new file is made in the output's folder: unless there is no such
    // folder, it is the folder that refused it.
    return made.isNotFound() ? OpenStatus(made) : OpenStatus::folderRefused(folderOf(target_), made);
  }
  if (replacesFile) {
    fchmod(fd_, info.st_mode & 07777);
    const int ignored = fchown(fd_, info.st_uid, info.st_gid);  // only root may give a file away; best effort
    (void)ignored;
  }
  streams_ = false;
  slot_ = setPendingOutput(newPath_.c_str(), target_.c_str());
  return Status();
}

void WholeOutput::markKeepable(bool keepable) { setPendingOutputKeepable(slot_, keepable); }

Status WholeOutput::close() {
  if (fd_ < 0) return Status();
  const bool failed = ::close(fd_) != 0 && errno != EINTR;
  const int failure = errno;
  fd_ = -1;
  return failed ? Status::fromErrno(failure) : Status();
}

Status WholeOutput::finish(bool keep) {
  Status result = close();
  if (!keep) result = Status();
  if (!newPath_.empty()) {
    if (result.ok() && keep && std::rename(newPath_.c_str(), target_.c_str()) != 0) result = Status::fromErrno(errno);
    if (!keep || !result.ok()) unlink(newPath_.c_str());
    clearPendingOutput(slot_);
    slot_ = -1;
    newPath_.clear();
  }
  streams_ = false;
  return result;
}
