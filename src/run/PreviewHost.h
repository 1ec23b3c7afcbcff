#ifndef AVI2TESSRA_RUN_PREVIEWHOST_H_
#define AVI2TESSRA_RUN_PREVIEWHOST_H_

#include "console/ProgressLine.h"
#include "preview/Preview.h"
#include "run/FrameLoop.h"

// The frame loop's view of the world in both programs: keys from the
// preview window or the terminal, each frame written shown in the window and
// counted on the progress line.
class PreviewHost : public FrameLoopHost {
 public:
  PreviewHost(Preview& preview, ProgressLine& progress) : preview_(preview), progress_(progress) {}
  std::string pollKey() override { return preview_.pollKey(); }
  void frameWritten(const FrameStore& store, int height, int32_t framesWritten) override {
    preview_.showFrame(store, height);
    progress_.update(framesWritten);
  }

 private:
  Preview& preview_;
  ProgressLine& progress_;
};

#endif  // AVI2TESSRA_RUN_PREVIEWHOST_H_
