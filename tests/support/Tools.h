#ifndef AVI2TESSRA_TESTS_SUPPORT_TOOLS_H_
#define AVI2TESSRA_TESTS_SUPPORT_TOOLS_H_

// Tests that run other programs (ffmpeg, sox, Xvfb...) check for them first.
// Outside `make test` a missing one skips the test with a message; under
// `make test` and CI (AVI2TESSRA_ALL_TESTS=1) every test must run, so a
// missing tool fails it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

inline std::string missingTools(std::initializer_list<const char*> tools) {
  std::string missing;
  for (const char* tool : tools) {
    const std::string check = std::string("command -v ") + tool + " >/dev/null 2>&1";
    if (std::system(check.c_str()) != 0) missing += std::string(missing.empty() ? "" : ", ") + tool;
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
