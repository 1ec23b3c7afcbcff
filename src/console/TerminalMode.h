#ifndef AVI2TESSRA_CONSOLE_TERMINALMODE_H_
#define AVI2TESSRA_CONSOLE_TERMINALMODE_H_

// The mode a terminal is put in while keys are polled, and the settings it
// had before, kept where a signal handler can give them back.

// Saves the settings of terminal `fd` and switches it to a mode that neither
// waits for a key nor echoes it (signal keys such as Ctrl-C still work).
// True when switched; false too once restoreTerminal() has been called,
// until allowKeyMode(). Call from one thread only.
bool applyKeyMode(int fd);

bool keyModeApplied();

// Gives the terminal back the settings saved by applyKeyMode(), even from
// the background, and forgets them; the key mode is not applied again until
// allowKeyMode(). A switch to the key mode under way on another thread is
// waited out, so that a terminal is never left in the key mode by a stop
// that came in the middle of it. Async-signal-safe; any thread.
void restoreTerminal();

// Lets applyKeyMode() switch again: once a run starts, and once it goes on
// after a suspension.
void allowKeyMode();

#endif  // AVI2TESSRA_CONSOLE_TERMINALMODE_H_
