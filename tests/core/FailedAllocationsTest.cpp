// The count of allocations that failed: every way of asking the C library
// for memory that fails is counted once, from any library and any thread,
// and what succeeds is not.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#include "core/FailedAllocations.h"

namespace {

// More than any machine's address space, yet a size the C library tries.
volatile size_t gTooMuch = SIZE_MAX / 4;

void release(void* block) { std::free(block); }

TEST(FailedAllocationsTest, EveryFailedAllocationCountsOnceAndNoSuccessDoes) {
  if (!allocationsCounted()) GTEST_SKIP() << "the allocator is a sanitizer's own";
  // Through pointers the compiler cannot see into, so that it neither
  // takes a pair of calls away nor takes a result for granted.
  static void* (*volatile const allocate)(size_t) = std::malloc;
  static void* (*volatile const allocateZeroed)(size_t, size_t) = std::calloc;
  static void* (*volatile const resize)(void*, size_t) = std::realloc;
  static int (*volatile const allocateAligned)(void**, size_t, size_t) = posix_memalign;
  static void* (*volatile const allocateAlignedC11)(size_t, size_t) = aligned_alloc;
  static void* (*volatile const allocateAlignedOld)(size_t, size_t) = memalign;
  const struct {
    const char* what;
    void* (*ask)();  // what it got, freed afterwards
    uint64_t failures;
  } cases[] = {
      {"malloc of a little", [] { return allocate(64); }, 0},
      {"malloc of too much", [] { return allocate(gTooMuch); }, 1},
      {"calloc of a little", [] { return allocateZeroed(4, 16); }, 0},
      {"calloc whose product overflows", [] { return allocateZeroed(gTooMuch, 8); }, 1},
      {"realloc to too much",
       [] {
         void* block = allocate(64);
         void* grown = resize(block, gTooMuch);
         release(grown != nullptr ? grown : block);
         return static_cast<void*>(nullptr);
       },
       1},
      {"realloc to nothing, which frees", [] { return resize(allocate(64), 0); }, 0},
      {"posix_memalign of too much",
       [] {
         void* block = nullptr;
         return allocateAligned(&block, 64, gTooMuch) == 0 ? block : nullptr;
       },
       1},
      {"posix_memalign of a little",
       [] {
         void* block = nullptr;
         return allocateAligned(&block, 64, 256) == 0 ? block : nullptr;
       },
       0},
      {"aligned_alloc of too much", [] { return allocateAlignedC11(64, gTooMuch); }, 1},
      {"memalign of too much", [] { return allocateAlignedOld(64, gTooMuch); }, 1},
      // The C++ library's operator new, a library of its own, asks malloc.
      {"operator new of too much",
       [] {
         try {
           return ::operator new(gTooMuch);
         } catch (const std::bad_alloc&) {
           return static_cast<void*>(nullptr);
         }
       },
       1},
  };
  for (const auto& c : cases) {
    const uint64_t before = failedAllocations();
    release(c.ask());
    EXPECT_EQ(failedAllocations() - before, c.failures) << c.what;
  }
}

TEST(FailedAllocationsTest, AFailureOnAnotherThreadCounts) {
  if (!allocationsCounted()) GTEST_SKIP() << "the allocator is a sanitizer's own";
  static void* (*volatile const allocate)(size_t) = std::malloc;
  const uint64_t before = failedAllocations();
  std::thread other([] { release(allocate(gTooMuch)); });
  other.join();
  EXPECT_EQ(failedAllocations() - before, 1u);
}

}  // namespace
