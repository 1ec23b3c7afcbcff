#ifndef AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_
#define AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "preview/ConsoleKeys.h"
#include "preview/KeyQueue.h"
#include "preview/PreviewSurface.h"

// The live preview: a 320 by 240 true-colour window that shows every encoded
// pixel as it is plotted, and the key poll that stops the conversion.
//
// Two threads share it. The program's main thread owns the window (the
// windowing library allows its calls there only) and runs runEventLoop(),
// which repaints the rows changed since the last painting about 60 times a
// second and queues key presses. The conversion thread calls openWindow(),
// plotPixel() and pollKey(), then close(), and then ends the process, which
// takes the window with it at once. Only the surface and the key queue are
// shared, each safe for that use.
//
// Keys typed into the terminal count as well as those typed into the window.
// When no window can be opened, plots go nowhere and pollKey() reads the
// console keyboard only; no message is printed. When the display goes away
// later, the conversion goes on in the same way.
class PreviewWindow {
 public:
  // `title` names the window.
  explicit PreviewWindow(std::string title);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Conversion thread. Has the window opened, all black, in front and with
  // the keyboard focus, without waiting for it: what is plotted meanwhile
  // shows once it is open.
  void openWindow();

  // Conversion thread. Sets pixel (x, y) to `colour` (0x00RRGGBB) without
  // waiting for the screen; a point outside 320 by 240 changes nothing.
  void plotPixel(int x, int y, uint32_t colour) {
    if (plotting_) surface_->plot(x, y, colour);
  }

  // Conversion thread. The oldest waiting key press, removed, without
  // waiting: one character for a character key ("q", or "Q" with Shift), a
  // two-character text for other keys and for a request to close the window;
  // the empty text when none waits.
  std::string pollKey();

  // Conversion thread, once, at the end of the conversion: gives the console
  // back its settings. The window closes when the process ends.
  void close();

  // Main thread. Serves the window for the rest of the process; never returns.
  [[noreturn]] void runEventLoop();

  // Main thread, when the connection to the display is gone: from now on
  // keys come from the terminal only. Says so in one line on standard error.
  void displayLost();

 private:
  struct Sdl;  // the window's resources, touched by the main thread only

  bool startVideo();
  bool createWindow();
  [[noreturn]] void serveWindow();
  void destroyWindow();

  const std::string title_;
  std::unique_ptr<PreviewSurface> surface_;
  KeyQueue keys_;
  ConsoleKeys consoleKeys_;
  std::unique_ptr<Sdl> sdl_;

  enum WindowState { kNotAsked, kOpening, kOpen, kFailed };
  std::atomic<WindowState> state_{kNotAsked};

  // Conversion thread only.
  bool plotting_ = false;
  bool consoleKeysStarted_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool openRequested_ = false;
};

#endif  // AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_
