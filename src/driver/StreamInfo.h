#ifndef AVI2TESSRA_DRIVER_STREAMINFO_H_
#define AVI2TESSRA_DRIVER_STREAMINFO_H_

#include <cstdint>

// The parameters of one conversion. Every field is set once, before the frame
// loop starts, and stays fixed for the rest of the run.
struct StreamInfo {
  // From the AVI main header and the first video stream's format.
  int16_t framesPerSecond = 0;
  int32_t totalFrames = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t bitDepth = 0;
  // A negative height in the video format marks frames stored top row first.
  bool topDown = false;

  // From the WAV header.
  int16_t sampleRate = 0;
  int16_t channels = 0;

  // Derived from the two rates by deriveAudioTiming().
  int16_t samplesPerFrame = 0;
  int16_t audioPeriod = 0;

  bool dithering = true;
};

#endif  // AVI2TESSRA_DRIVER_STREAMINFO_H_
