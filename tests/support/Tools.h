#ifndef AVI2TESSRA_TESTS_SUPPORT_TOOLS_H_
#define AVI2TESSRA_TESTS_SUPPORT_TOOLS_H_

// Tests that run other programs (ffmpeg, sox, Xvfb...) check for them first.
// Outside `make test` a missing one skips the test with a message; under
// `make test` and CI (AVI2TESSRA_ALL_TESTS=1) every test must run, so a
// missing tool fails it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

// Whether `tool` is a program the shell would find: a path that can be run,
// or a name that can be run from a folder of PATH.
inline bool onPath(const std::string& tool) {
  if (tool.find('/') != std::string::npos) return access(tool.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + tool;
    struct stat info{};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

inline std::string missingTools(std::initializer_list<const char*> tools) {
  std::string missing;
  for (const char* tool : tools) {
    if (!onPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

inline bool allTestsMustRun() {
  const char* all = std::getenv("AVI2TESSRA_ALL_TESTS");
  return all && std::string(all) == "1";
}

#define REQUIRE_TOOLS(...)                                                                         \
  do {                                                                                             \
    const std::string missing = missingTools({__VA_ARGS__});                                       \
    if (!missing.empty()) {                                                                        \
      if (allTestsMustRun()) FAIL() << "missing " << missing << " (tools/install-deps.sh --test)"; \
      GTEST_SKIP() << "skipped: " << missing << " not installed (tools/install-deps.sh --test)";   \
    }                                                                                              \
  } while (0)

// Makes a character device node at `path` (the machine's own device
// `major`, `minor`: 1, 3 the null device, 1, 7 the full one), so that a test
// writes to a node of its own, never to the machine's. Only root may; as
// with a missing tool, the test is skipped outside `make test`.
#define MAKE_DEVICE_NODE(path, major, minor)                                                             \
  do {                                                                                                   \
    if (mknod((path).c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) {                             \
      if (allTestsMustRun()) FAIL() << "mknod: " << std::strerror(errno) << " (the suite runs as root)"; \
      GTEST_SKIP() << "making a device node needs root";                                                 \
    }                                                                                                    \
  } while (0)

#endif  // AVI2TESSRA_TESTS_SUPPORT_TOOLS_H_
