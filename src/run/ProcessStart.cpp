#include "run/ProcessStart.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <thread>

#include "console/Interrupts.h"
#include "console/TerminalMode.h"
#include "core/PendingOutput.h"
#include "preview/PreviewWindow.h"

#if defined(__SANITIZE_ADDRESS__)
#define AVI2TESSRA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AVI2TESSRA_ASAN 1
#endif
#endif
#ifdef AVI2TESSRA_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

[[noreturn]] void endWith(int status) {
#ifdef AVI2TESSRA_ASAN
  __lsan_do_leak_check();
#endif
  // Every file is closed and the console written: nothing is left to do but
  // to end, however far the window's side has come.
  std::fflush(nullptr);
  _exit(status);
}

// The program's name, for the words said when memory runs out.
std::string gTitle;

// Runs `body`; memory running out on this thread unwinds it, so that the
// output under way is removed and the old one kept, and is said as such.
int runBody(const std::function<int(Preview&)>& body, Preview& preview) {
  try {
    return body(preview);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", gTitle.c_str());
    return 1;
  }
}

// Memory running out on a thread of the conversion's helpers: the process
// cannot go on, but it ends as a failure does, not as a crash.
[[noreturn]] void endOnUncaughtException() {
  bool outOfMemory = false;
  if (std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  restoreTerminal();
  discardPendingOutputs();
  std::fprintf(stderr, "%s: %s\n", gTitle.c_str(), outOfMemory ? "out of memory" : "ended by an unexpected failure");
  std::fflush(nullptr);
  _exit(1);
}

// Failed writes instead of SIGPIPE and SIGXFSZ, the interrupt handlers, and
// the end on an uncaught exception.
void prepareProcess(const std::string& title) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  installInterruptHandlers();
  gTitle = title;
  std::set_terminate(endOnUncaughtException);
}

}  // namespace

std::string programTitle(const char* path) {
  std::string name = path ? path : "";
  name = name.substr(name.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void startWritingCommand(const std::string& title) {
  prepareProcess(title);
  deferInterrupts();
}

void runConvertingProcess(const std::string& title, bool window, std::function<int(Preview&)> body) {
  prepareProcess(title);
  // Shared by both threads for the rest of the process, so never destroyed.
  static PreviewSurface surface;
  static KeyQueue keys;
  static WindowState state;
  if (!window) {
    Preview preview(surface, keys, state);
    const int status = runBody(body, preview);
    preview.close();
    endWith(status);
  }
  PreviewWindow previewWindow(title, surface, keys, state);
  // The thread may hold references to what is made here: this function
  // never returns, and the thread's end ends the process.
  std::thread conversion([&body] {
    Preview preview(surface, keys, state);
    const int status = runBody(body, preview);
    preview.close();
    endWith(status);
  });
  conversion.detach();
  previewWindow.runEventLoop();
}
