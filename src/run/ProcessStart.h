#ifndef AVI2TESSRA_RUN_PROCESSSTART_H_
#define AVI2TESSRA_RUN_PROCESSSTART_H_

#include <functional>
#include <string>

#include "preview/Preview.h"

// The start of a converting program, the same for both front ends: a closed
// pipe or console and a file size limit make writes fail (and a failed
// output write is reported) instead of killing the process; the interrupt
// handlers are installed; with `window`, the preview window titled `title`
// lives on the main thread and `body` runs on a thread of its own, since the
// windowing library allows its calls on the main thread only. Without it,
// `body` runs here and its preview takes keys from the terminal alone.
//
// Never returns: the process ends with the status `body` returns, which
// closes the window at once.
[[noreturn]] void runConvertingProcess(const std::string& title, bool window, std::function<int(Preview&)> body);

// The start of a command that writes files and ends (tessra export, sheet):
// a closed pipe and a file size limit make writes fail instead of killing
// the process; the first ending signal asks for a stop (stopRequested()),
// which the command heeds between frames, and a second ends the process at
// once, settling the files under way (PendingOutput); memory that runs out
// on another thread ends it as "out of memory", the files under way removed.
void startWritingCommand(const std::string& title);

// The program's file name without its directory and without the extension
// after the last ".": "/usr/bin/my.tool.exe" gives "my.tool".
std::string programTitle(const char* path);

#endif  // AVI2TESSRA_RUN_PROCESSSTART_H_
