#ifndef AVI2TESSRA_CORE_STOPREQUEST_H_
#define AVI2TESSRA_CORE_STOPREQUEST_H_

#include <functional>
#include <string>

// A request to stop the conversion that can come from a signal handler at any
// moment, and that wakes a read or a write blocked on a pipe, so that a stall
// never keeps the program from ending.
//
// Regular files never block; pipes, FIFOs and terminals may wait for ever on
// the other side. Reads and writes on them wait through waitForIo(), which
// returns as soon as a stop is requested.

// Call once, before any signal handler that may call requestStop() is
// installed.
void initStopRequest();

// Asks the conversion to stop. Async-signal-safe; any thread.
void requestStop();
// The same, from the handler of `signal`, which stopRequestSignal() then
// tells. Async-signal-safe.
void requestStopBySignal(int signal);
// The signal that asked for the stop; 0 when none did.
int stopRequestSignal();

bool stopRequested();

// How the stop came, for a message: "stopped by SIGTERM", or "stopped" when
// no signal asked for it.
std::string stopWords();

// What a wait calls every few milliseconds while it waits, on the waiting
// thread: the conversion's own poll for a stop key, handed down by the one
// who reads or writes. Empty for none.
using StallCheck = std::function<void()>;

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT). Returns true
// when it is (or has failed, which the next read or write reports), false
// when a stop has been requested and `fd` is still not ready.
bool waitForIo(int fd, short events, const StallCheck& whileStalled = {});

// Waits `milliseconds` unless a stop is requested first; false then.
bool pauseUnlessStopped(int milliseconds, const StallCheck& whileStalled = {});

#endif  // AVI2TESSRA_CORE_STOPREQUEST_H_
