#ifndef AVI2TESSRA_RUN_OUTPUTCHECK_H_
#define AVI2TESSRA_RUN_OUTPUTCHECK_H_

#include <optional>
#include <string>
#include <vector>

// A file as the system knows it apart from its name: names spelled
// differently, links included, that lead to one file give equal identities.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file open as `fd`, or of the file `path` names
// ("-": standard input); none when there is no such file.
std::optional<FileIdentity> identityOfOpenFile(int fd);
std::optional<FileIdentity> identityOfPath(const std::string& path);

// The inputs of a run: every file it reads, standard input among them when it
// is a regular file (answers or a video read from it).
class RunInputs {
 public:
  void addOpenFile(int fd);
  void addPath(const std::string& path);
  // Standard input, when it is a regular file.
  void addStandardInputIfAFile();
  // True when writing `output` ("-": standard output) would overwrite one
  // of the inputs.
  bool includes(const std::string& output) const;

 private:
  std::vector<FileIdentity> inputs_;
};

#endif  // AVI2TESSRA_RUN_OUTPUTCHECK_H_
