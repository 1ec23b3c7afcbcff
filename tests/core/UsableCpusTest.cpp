// The processors a thread may use, as its affinity mask narrows them.

#include "core/UsableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "AllowedCpus.h"

namespace {

TEST(UsableCpusTest, CountsTheProcessorsOfTheAffinityMask) {
  const std::vector<int> cpus = allowedCpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(usableCpus(), static_cast<int>(cpus.size()));
  // A thread of its own narrowed to the first 1, 2, ... of them, and to
  // every other one: the mask's count, whatever the machine has.
  std::vector<std::vector<int>> narrowed;
  for (size_t count = 1; count <= cpus.size(); ++count) narrowed.emplace_back(cpus.begin(), cpus.begin() + count);
  std::vector<int> alternate;
  for (size_t i = 0; i < cpus.size(); i += 2) alternate.push_back(cpus[i]);
  narrowed.push_back(alternate);
  for (const std::vector<int>& subset : narrowed) {
    SCOPED_TRACE(subset.size());
    int seen = -1;
    std::thread counter([&] {
      cpu_set_t mask;
      CPU_ZERO(&mask);
      for (const int cpu : subset) CPU_SET(cpu, &mask);
      if (sched_setaffinity(0, sizeof mask, &mask) == 0) seen = usableCpus();
    });
    counter.join();
    EXPECT_EQ(seen, static_cast<int>(subset.size()));
  }
}

}  // namespace
