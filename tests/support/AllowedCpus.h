#ifndef AVI2TESSRA_TESTS_SUPPORT_ALLOWEDCPUS_H_
#define AVI2TESSRA_TESTS_SUPPORT_ALLOWEDCPUS_H_

#include <sched.h>

#include <vector>

// The processors the calling thread may run on, by number; none where the
// mask cannot be read.
inline std::vector<int> allowedCpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  }
  return cpus;
}

#endif  // AVI2TESSRA_TESTS_SUPPORT_ALLOWEDCPUS_H_
