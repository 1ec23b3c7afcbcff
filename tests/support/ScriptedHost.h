#ifndef AVI2TESSRA_TESTS_SUPPORT_SCRIPTEDHOST_H_
#define AVI2TESSRA_TESTS_SUPPORT_SCRIPTEDHOST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run/FrameLoop.h"

// The frame loop's host in a test: hands out `keys` one per poll, then
// none, and checks that the frames written are counted one by one, each of
// `height` rows (any, when below 0).
class ScriptedHost : public FrameLoopHost {
 public:
  explicit ScriptedHost(std::vector<std::string> keys, int height = -1) : keys_(std::move(keys)), height_(height) {}

  std::string pollKey() override { return polls_ < keys_.size() ? keys_[polls_++] : std::string(); }
  void frameWritten(const FrameStore&, int height, int32_t framesWritten) override {
    if (height_ >= 0) {
      EXPECT_EQ(height, height_);
    }
    EXPECT_EQ(framesWritten, framesShown + 1);
    framesShown = framesWritten;
  }

  int32_t framesShown = 0;

 private:
  std::vector<std::string> keys_;
  size_t polls_ = 0;
  int height_;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_SCRIPTEDHOST_H_
