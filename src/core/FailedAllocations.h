#ifndef AVI2TESSRA_CORE_FAILEDALLOCATIONS_H_
#define AVI2TESSRA_CORE_FAILEDALLOCATIONS_H_

#include <cstdint>

// How many times so far memory asked of the C library (malloc and its kin,
// by any library of the process, on any thread) could not be had.
//
// What a library does when it cannot allocate is not always said as such:
// FFmpeg's H.264 decoder says "invalid data", or shows the picture before
// in place of the one it could not make; a filter may drop a frame. A
// count that has grown since a piece of work began tells that memory ran
// out in it, whatever words came back. Any thread.
uint64_t failedAllocations();

// Whether failedAllocations() counts: false where the allocator is not
// glibc's or is a sanitizer's own, and the count stays 0.
bool allocationsCounted();

#endif  // AVI2TESSRA_CORE_FAILEDALLOCATIONS_H_
