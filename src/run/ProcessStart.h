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

// The program's file name without its directory and without the extension
// after the last ".": "/usr/bin/my.tool.exe" gives "my.tool".
std::string programTitle(const char* path);

#endif  // AVI2TESSRA_RUN_PROCESSSTART_H_
