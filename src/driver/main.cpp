#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "console/ConsoleDialogue.h"
#include "console/Interrupts.h"
#include "driver/ConversionDriver.h"
#include "preview/Preview.h"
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

// The program's file name without its directory and without the extension
// after the last ".": "/usr/bin/my.tool.exe" gives "my.tool".
std::string programTitle(const char* path) {
  std::string name = path ? path : "";
  name = name.substr(name.rfind('/') + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed console must not kill the conversion, nor a file size limit:
  // their writes just fail, and a failed output write is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  installInterruptHandlers();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  PreviewSurface surface;
  KeyQueue keys;
  WindowState windowState;
  PreviewWindow window(programTitle(argv[0]), surface, keys, windowState);

  // The window must live on the main thread, so the conversion, dialogue
  // included, runs on a thread of its own, and its end is the program's end.
  // It may hold references to main()'s objects because main() never returns:
  // runEventLoop() serves the window, or waits, until the conversion thread
  // ends the process.
  std::thread conversion([&] {
    ConsoleDialogue console(STDIN_FILENO, STDOUT_FILENO);
    Preview preview(surface, keys, windowState);
    const int status = runConversion(arguments, console, preview);
    preview.close();
#ifdef AVI2TESSRA_ASAN
    __lsan_do_leak_check();
#endif
    // Every file is closed and the console written unbuffered: nothing is
    // left to do but to end, which closes the window at once, however far
    // the window's side has come.
    _exit(status);
  });
  conversion.detach();
  window.runEventLoop();
}
