#include "convert/ProcessStart.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "console/Interrupts.h"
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

}  // namespace

std::string programTitle(const char* path) {
  std::string name = path ? path : "";
  name = name.substr(name.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void runConvertingProcess(const std::string& title, bool window, std::function<int(Preview&)> body) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  installInterruptHandlers();
  // Shared by both threads for the rest of the process, so never destroyed.
  static PreviewSurface surface;
  static KeyQueue keys;
  static WindowState state;
  if (!window) {
    Preview preview(surface, keys, state);
    const int status = body(preview);
    preview.close();
    endWith(status);
  }
  PreviewWindow previewWindow(title, surface, keys, state);
  // The thread may hold references to what is made here: this function
  // never returns, and the thread's end ends the process.
  std::thread conversion([&body] {
    Preview preview(surface, keys, state);
    const int status = body(preview);
    preview.close();
    endWith(status);
  });
  conversion.detach();
  previewWindow.runEventLoop();
}
