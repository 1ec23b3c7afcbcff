#ifndef AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_
#define AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_

#include <memory>
#include <string>

#include "preview/KeyQueue.h"
#include "preview/PreviewSurface.h"
#include "preview/WindowState.h"

// True when the environment names a display (X11 or Wayland). Without one
// there is no window to open, and probing the video drivers would only print
// complaints.
bool displayNamed();

// The live preview's window: 320 by 240 pixels shown twice as large, the
// picture's rows (all 240, or as many as the conversion asks) scaled by the
// largest whole multiple that fits and centred, repainted from the shared
// surface about 60 times a second, its key presses queued for the
// conversion.
//
// Main thread only: the windowing library allows its calls there only. The
// conversion thread reaches the window through the surface, the key queue
// and the window state (see Preview).
class PreviewWindow {
 public:
  // `title` names the window.
  PreviewWindow(std::string title, PreviewSurface& surface, KeyQueue& keys, WindowState& state);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // Connects to the display while the dialogue runs, opens the window once
  // the conversion asks for it, and serves it for the rest of the process.
  // Without a display, or once the display is lost, waits for the process to
  // end. Never returns.
  [[noreturn]] void runEventLoop();

  // Called when the connection to the display is gone: from then on the
  // conversion takes its keys from the terminal. Says so in one line on
  // standard error.
  void displayLost();

 private:
  struct Sdl;  // the window's resources

  bool startVideo();
  bool createWindow();
  [[noreturn]] void serveWindow();
  void destroyWindow();

  const std::string title_;
  PreviewSurface& surface_;
  KeyQueue& keys_;
  WindowState& state_;
  std::unique_ptr<Sdl> sdl_;
  int shownRows_ = PreviewSurface::kHeight;  // as the open request asks
};

#endif  // AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_
