#ifndef AVI2TESSRA_CORE_COARSECLOCK_H_
#define AVI2TESSRA_CORE_COARSECLOCK_H_

#include <time.h>

#include <cstdint>

// A monotonic clock in nanoseconds, a few milliseconds coarse; reading it
// costs a memory read, not a system call, so it may be read for every chunk
// of a file.
inline int64_t coarseNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

#endif  // AVI2TESSRA_CORE_COARSECLOCK_H_
