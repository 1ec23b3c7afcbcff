#ifndef AVI2TESSRA_CORE_USABLECPUS_H_
#define AVI2TESSRA_CORE_USABLECPUS_H_

// How many processors the calling thread may run on: those of its affinity
// mask, which a cpuset (a container's) or taskset narrows, not every
// processor the machine has. At least 1.
int usableCpus();

#endif  // AVI2TESSRA_CORE_USABLECPUS_H_
