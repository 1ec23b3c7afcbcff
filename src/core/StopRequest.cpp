#include "core/StopRequest.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Lock-free atomics and write() are safe in a signal handler.
std::atomic<bool> requested{false};
std::atomic<int> wakeReadFd{-1};
std::atomic<int> wakeWriteFd{-1};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// How often a blocked wait looks at the stop keys.
constexpr int kCheckIntervalMs = 20;

}  // namespace

void initStopRequest() {
  if (wakeReadFd.load() >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeReadFd.store(fds[0]);
  wakeWriteFd.store(fds[1]);
}

void requestStop() {
  const int saved = errno;
  requested.store(true);
  const int fd = wakeWriteFd.load();
  // One byte makes the pipe readable for good: it is never drained.
  if (fd >= 0) {
    ssize_t ignored = write(fd, "s", 1);
    (void)ignored;
  }
  errno = saved;
}

void requestStopBySignal(int signal) {
  int none = 0;
  stopSignal.compare_exchange_strong(none, signal);
  requestStop();
}

int stopRequestSignal() { return stopSignal.load(); }

bool stopRequested() { return requested.load(std::memory_order_relaxed); }

std::string stopWords() {
  const int signal = stopSignal.load();
  const char* name = signal != 0 ? sigabbrev_np(signal) : nullptr;
  return name ? std::string("stopped by SIG") + name : std::string("stopped");
}

bool waitForIo(int fd, short events, const StallCheck& whileStalled) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wakeReadFd.load(), POLLIN, 0}};
    const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, kCheckIntervalMs);
    if (ready < 0 && errno != EINTR) return true;
    // Data that flows is taken even after a stop: only a stall is cut short.
    if (ready > 0 && fds[0].revents != 0) return true;
    if (stopRequested()) return false;
    if (whileStalled) whileStalled();
  }
}

bool pauseUnlessStopped(int milliseconds, const StallCheck& whileStalled) {
  if (stopRequested()) return false;
  pollfd wake{wakeReadFd.load(), POLLIN, 0};
  poll(&wake, wake.fd >= 0 ? 1 : 0, milliseconds);
  if (whileStalled) whileStalled();
  return !stopRequested();
}
