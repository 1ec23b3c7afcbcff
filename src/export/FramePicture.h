#ifndef AVI2TESSRA_EXPORT_FRAMEPICTURE_H_
#define AVI2TESSRA_EXPORT_FRAMEPICTURE_H_

#include <cstdint>
#include <vector>

#include "core/Records.h"

// The largest `scale` a picture is made at: 2560 by 1728 pixels.
constexpr int kMostScale = 8;

// A frame as a HAM6 display shows it: each 4-bit component times 17 (so 15
// gives 255), 8-bit RGB, `height` rows of 320 pixels, each pixel repeated
// `scale` times across and down (1 to kMostScale).
std::vector<uint8_t> framePicture(const FrameStore& frame, int height, int scale);

#endif  // AVI2TESSRA_EXPORT_FRAMEPICTURE_H_
