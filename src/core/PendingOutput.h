#ifndef AVI2TESSRA_CORE_PENDINGOUTPUT_H_
#define AVI2TESSRA_CORE_PENDINGOUTPUT_H_

// The outputs under way, each written as a new file beside the one it
// replaces, as seen by a signal handler that ends the process at once: a new
// file then takes its output's place when it already holds something worth
// keeping, and is removed otherwise, so that neither a stray file nor the
// loss of the old output is left behind.
//
// A few may be pending at once (a folder's sound file and the picture being
// written beside it); each is known by the slot setPendingOutput() gives.

constexpr int kMostPendingOutputs = 4;

// Names the new file and the output it is to replace, not yet keepable.
// Both texts are copied. Returns the slot, or -1 when the names are longer
// than PATH_MAX or every slot is taken (the new file is then not settled by
// a signal). Not for a signal handler; one thread at a time.
int setPendingOutput(const char* newPath, const char* outputPath);
// Whether the new file in `slot` holds something worth keeping. Any thread.
void setPendingOutputKeepable(int slot, bool keepable);
// Forgets the pending output in `slot` (it has been put in place or
// removed). A slot of -1 is ignored.
void clearPendingOutput(int slot);

// Renames each new file over its output when it is keepable, removes it
// otherwise. Async-signal-safe; for a handler that is about to end the
// process.
void settlePendingOutputs();
// Removes every new file, keepable or not: for an end that leaves nothing
// worth trusting. Async-signal-safe.
void discardPendingOutputs();

#endif  // AVI2TESSRA_CORE_PENDINGOUTPUT_H_
