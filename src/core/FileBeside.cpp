#include "core/FileBeside.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status makeFileBeside(const std::string& target, int& fd, std::string& name) {
  const size_t slash = target.rfind('/');
  name = folderOf(target) + "/." + target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    const int failure = errno;
    name.clear();
    return Status::fromErrno(failure);
  }
  // Readable as any new file is, not only by its owner as mkostemp makes it.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return Status();
}
