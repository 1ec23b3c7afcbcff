/*
 * Compares files by device and inode number, read through stat or fstat, so an output can be
 * matched against inputs gathered beforehand.
 */
#include "run/OutputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace

bool identityOfOpenFile(int fd, FileIdentity& identity) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return false;
  identity = identityOf(info);
  return true;
}

bool identityOfPath(const std::string& path, FileIdentity& identity) {
  struct stat info;
  // Here "-" is standard input, so includes() must handle an output of "-" before calling this.
  if (path == "-") return identityOfOpenFile(STDIN_FILENO, identity);
  if (stat(path.c_str(), &info) != 0) return false;
  identity = identityOf(info);
  return true;
}

void RunInputs::addOpenFile(int fd) {
  FileIdentity identity;
  if (identityOfOpenFile(fd, identity)) inputs_.push_back(identity);
}

void RunInputs::addPath(const std::string& path) {
  FileIdentity identity;
  if (identityOfPath(path, identity)) inputs_.push_back(identity);
}

void RunInputs::addStandardInputIfAFile() {
  struct stat info;
  // A terminal is left out: it is often standard input and output at once, and would make output
  // "-" match an input.
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) inputs_.push_back(identityOf(info));
}

bool RunInputs::includes(const std::string& output) const {
  FileIdentity identity;
  // "-" is standard output, which may be an input redirected there.
  const bool known = output == "-" ? identityOfOpenFile(STDOUT_FILENO, identity) : identityOfPath(output, identity);
  // An output that does not exist yet cannot be looked up, so it matches no input.
  if (!known) return false;
  for (const FileIdentity& input : inputs_) {
    if (input == identity) return true;
  }
  return false;
}
