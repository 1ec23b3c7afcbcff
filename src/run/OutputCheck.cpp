/*
 * Tells whether an output would land on one of a run's inputs by comparing device and inode
 * numbers instead of names. The add methods collect identities and includes() searches them, so
 * the inputs have to be added first.
 */
#include "run/OutputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOfOpenFile(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return std::nullopt;
  return identityOf(info);
}

std::optional<FileIdentity> identityOfPath(const std::string& path) {
  struct stat info;
  if (path == "-") return identityOfOpenFile(STDIN_FILENO);
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

void RunInputs::addOpenFile(int fd) {
  if (const std::optional<FileIdentity> identity = identityOfOpenFile(fd)) inputs_.push_back(*identity);
}

void RunInputs::addPath(const std::string& path) {
  if (const std::optional<FileIdentity> identity = identityOfPath(path)) inputs_.push_back(*identity);
}

void RunInputs::addStandardInputIfAFile() {
  struct stat info;
  // A terminal can be both standard input and output; recording it would make an output of "-"
  // look like an overwritten input.
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) inputs_.push_back(identityOf(info));
}

bool RunInputs::includes(const std::string& output) const {
  // "-" is standard output, which may be an input redirected there.
  const std::optional<FileIdentity> identity =
      output == "-" ? identityOfOpenFile(STDOUT_FILENO) : identityOfPath(output);
  // An output that cannot be looked up, such as one not yet created, matches no input.
  if (!identity) return false;
  for (const FileIdentity& input : inputs_) {
    if (input == *identity) return true;
  }
  return false;
}
