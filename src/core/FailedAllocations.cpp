#include "core/FailedAllocations.h"

#include <atomic>

// The sanitizers put allocators of their own in place of the C library's,
// which these definitions would hide from them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AVI2TESSRA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define AVI2TESSRA_OWN_ALLOCATOR 1
#endif
#endif

namespace {

std::atomic<uint64_t> gFailedAllocations{0};

}  // namespace

uint64_t failedAllocations() { return gFailedAllocations.load(); }

#if defined(__GLIBC__) && !defined(AVI2TESSRA_OWN_ALLOCATOR)

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// glibc lets a program define the allocation functions in place of its own
// (every library of the process, glibc itself among them, then calls
// these) and keeps its own under these names. Each of ours is glibc's,
// counting what it could not give; what they give is freed by glibc's
// free(), which stays as it is.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

void* counted(void* given) {
  if (given == nullptr) gFailedAllocations.fetch_add(1);
  return given;
}

bool validAlignment(size_t alignment) {
  return alignment != 0 && alignment % sizeof(void*) == 0 && (alignment & (alignment - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept { return counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) noexcept { return counted(__libc_calloc(count, size)); }

void* realloc(void* old, size_t size) noexcept {
  void* given = __libc_realloc(old, size);
  // A block resized to nothing is freed: nothing was asked for.
  if (given == nullptr && !(old != nullptr && size == 0)) gFailedAllocations.fetch_add(1);
  return given;
}

void* memalign(size_t alignment, size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(size_t alignment, size_t size) noexcept { return counted(__libc_memalign(alignment, size)); }

int posix_memalign(void** given, size_t alignment, size_t size) noexcept {
  if (!validAlignment(alignment)) return EINVAL;
  const int before = errno;
  void* block = counted(__libc_memalign(alignment, size));
  errno = before;
  if (block == nullptr) return ENOMEM;
  *given = block;
  return 0;
}

void* valloc(size_t size) noexcept { return counted(__libc_valloc(size)); }

void* pvalloc(size_t size) noexcept { return counted(__libc_pvalloc(size)); }

}  // extern "C"

bool allocationsCounted() { return true; }

#else

bool allocationsCounted() { return false; }

#endif
