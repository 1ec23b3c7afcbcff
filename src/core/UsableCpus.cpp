#include "core/UsableCpus.h"

#include <sched.h>

#include <thread>

int usableCpus() {
  // The mask is sized for more processors than any machine has, since a
  // mask smaller than the kernel's is refused.
  constexpr int kMostCpus = 8192;
  cpu_set_t* mask = CPU_ALLOC(kMostCpus);
  if (mask) {
    const size_t size = CPU_ALLOC_SIZE(kMostCpus);
    CPU_ZERO_S(size, mask);
    const int count = sched_getaffinity(0, size, mask) == 0 ? CPU_COUNT_S(size, mask) : 0;
    CPU_FREE(mask);
    if (count > 0) return count;
  }
  // Without a mask to read, the machine's count is the best guess there is.
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int>(machine) : 1;
}
