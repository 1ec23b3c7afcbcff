#ifndef AVI2TESSRA_TESTS_FUZZ_FUZZSUPPORT_H_
#define AVI2TESSRA_TESTS_FUZZ_FUZZSUPPORT_H_

#include <fcntl.h>

#include <cstdlib>

// Stops the run loudly when a promise is broken, in release builds too.
#define FUZZ_CHECK(condition)       \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (0)

// Where the readers' report lines go while fuzzing.
inline int nullDevice() {
  static int fd = open("/dev/null", O_RDWR);
  return fd;
}

#endif  // AVI2TESSRA_TESTS_FUZZ_FUZZSUPPORT_H_
