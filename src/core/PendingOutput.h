#ifndef AVI2TESSRA_CORE_PENDINGOUTPUT_H_
#define AVI2TESSRA_CORE_PENDINGOUTPUT_H_

// The output under way, written as a new file beside the one it replaces, as
// seen by a signal handler that ends the process at once: the new file then
// takes the output's place when it already holds something worth keeping,
// and is removed otherwise, so that neither a stray file nor the loss of the
// old output is left behind.

// Names the new file and the output it is to replace. Both texts are copied
// (names longer than PATH_MAX are not recorded). Not for a signal handler.
void setPendingOutput(const char* newPath, const char* outputPath);
// Whether the new file holds whole records worth keeping. Any thread.
void setPendingOutputKeepable(bool keepable);
// Forgets the pending output (it has been put in place or removed).
void clearPendingOutput();

// Renames the new file over the output when it is keepable, removes it
// otherwise. Async-signal-safe; for a handler that is about to end the
// process.
void settlePendingOutput();

#endif  // AVI2TESSRA_CORE_PENDINGOUTPUT_H_
