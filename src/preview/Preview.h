#ifndef AVI2TESSRA_PREVIEW_PREVIEW_H_
#define AVI2TESSRA_PREVIEW_PREVIEW_H_

#include <cstdint>
#include <string>

#include "console/ConsoleKeys.h"
#include "core/Records.h"
#include "ham/Ham6Decoder.h"
#include "preview/KeyQueue.h"
#include "preview/PreviewSurface.h"
#include "preview/WindowState.h"

// The live preview as the conversion thread sees it: it asks for the window,
// hands it the frames written, and polls the keys typed into the window or
// into the terminal. The window itself lives on the main thread
// (PreviewWindow); the two share only the surface, the key queue and the
// window state.
//
// Conversion thread only.
class Preview {
 public:
  Preview(PreviewSurface& surface, KeyQueue& keys, WindowState& state)
      : surface_(surface), keys_(keys), state_(state) {}
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  // Has the window opened, all black, in front and with the keyboard focus,
  // without waiting for it. It shows the top `shownRows` rows (1 to 240) of
  // the picture, scaled by the largest whole factor that fits and centred.
  void openWindow(int shownRows) { state_.requestOpen(shownRows); }

  // The frame just written, rows 0 to height - 1 of `store`. Shown in the
  // colours a HAM6 display shows, decoded from its codes, when the window
  // will show it: at most one frame per painting, and none without a window.
  void showFrame(const FrameStore& store, int height);

  // The oldest waiting key press, removed, without waiting, from the window
  // first, then from the terminal: one character for a character key ("q",
  // or "Q" with Shift), a two-character text for other keys and for a
  // request to close the window; the empty text when none waits.
  std::string pollKey();

  // Once, at the end of the conversion: gives the terminal back its settings.
  // The window closes when the process ends.
  void close() { consoleKeys_.stop(); }

 private:
  PreviewSurface& surface_;
  KeyQueue& keys_;
  WindowState& state_;
  ConsoleKeys consoleKeys_;
  bool consoleKeysStarted_ = false;
  int64_t nextShowNanoseconds_ = 0;
  HamColourRow colours_{};
};

#endif  // AVI2TESSRA_PREVIEW_PREVIEW_H_
