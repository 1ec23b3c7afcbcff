#ifndef AVI2TESSRA_TESTS_SUPPORT_TESTFILES_H_
#define AVI2TESSRA_TESTS_SUPPORT_TESTFILES_H_

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  // A copy would remove the directory while the original still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);
std::string readText(const std::string& path);
// The names in `folder` that begin with a dot ("." and ".." left out): what
// a new file beside an output is called while it is written.
std::vector<std::string> hiddenIn(const std::string& folder);

#endif  // AVI2TESSRA_TESTS_SUPPORT_TESTFILES_H_
