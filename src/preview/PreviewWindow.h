#ifndef AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_
#define AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_

#include <cstdint>
#include <string>

// The live preview of the conversion. Not yet a window: plots go nowhere and
// no key is ever pressed.
class PreviewWindow {
 public:
  void openWindow() {}
  void plotPixel(int, int, uint32_t) {}
  std::string pollKey() { return std::string(); }
};

#endif  // AVI2TESSRA_PREVIEW_PREVIEWWINDOW_H_
