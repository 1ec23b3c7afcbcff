#ifndef AVI2TESSRA_CONSOLE_TERMINALMODE_H_
#define AVI2TESSRA_CONSOLE_TERMINALMODE_H_

// The mode a terminal is put in while keys are polled, and the settings it
// had before, kept where a signal handler can give them back.

// Saves the settings of terminal `fd` and switches it to a mode that neither
// waits for a key nor echoes it (signal keys such as Ctrl-C still work).
// True when switched. Call from one thread only.
bool applyKeyMode(int fd);

bool keyModeApplied();

// Gives the terminal back the settings saved by applyKeyMode(), even from
// the background, and forgets them. Async-signal-safe; any thread.
void restoreTerminal();

#endif  // AVI2TESSRA_CONSOLE_TERMINALMODE_H_
