/*
 * Works out the numbers that tie sound to pictures: header fields, the sound rate to use, and
 * times in nanoseconds or samples. planSound() settles a rate and says whether it can time the
 * frames; headerFor() turns a rate into the stored fields. The functions share no state, and times
 * are multiplied in 128 bits so that the factor of a billion cannot overflow.
 */
#include "format/TessraTiming.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Records.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kDayNs = 86400 * kNanosecondsPerSecond;

// numerator / denominator rounded to the nearest, halves away from zero;
// clamped to what a time can hold.
int64_t roundedQuotient(__int128 numerator, __int128 denominator) {
  const __int128 rounded =
      numerator >= 0 ? (numerator + denominator / 2) / denominator : -((-numerator + denominator / 2) / denominator);
  // Half the 64-bit range leaves frameTimeNs() room to add a start time.
  return static_cast<int64_t>(std::clamp<__int128>(rounded, INT64_MIN / 2, INT64_MAX / 2));
}

// Division rounded toward minus infinity. REQUIRES: divisor != 0.
int32_t floorDivide(int32_t dividend, int32_t divisor) {
  // C++ division drops the fraction: -7 / 2 is -3 and becomes -4 below.
  int32_t quotient = dividend / divisor;
  if (dividend % divisor != 0 && ((dividend < 0) != (divisor < 0))) --quotient;
  return quotient;
}

}  // namespace

int16_t samplesPerFrameFor(int16_t sampleRate, int16_t framesPerSecond) {
  // 11025 / 25 is 441 and becomes 440. INT32_MIN has none of the kept bits, so 0 frames a second
  // give 0 samples.
  int32_t whole = framesPerSecond == 0 ? INT32_MIN : floorDivide(sampleRate, framesPerSecond);
  // Even, and clear of the sign: a negative quotient keeps only bits 1-14.
  return static_cast<int16_t>(static_cast<uint32_t>(whole) & 0x7FFEu);
}

int16_t audioPeriodFor(int16_t sampleRate) {
  if (sampleRate == 0) return INT16_MIN;
  int32_t period = floorDivide(kAudioClockHz, sampleRate);
  // 109 Hz would need 32839 ticks, too many for the field; the negative value stored instead is
  // one layOut() reports.
  if (period < INT16_MIN || period > INT16_MAX) return INT16_MIN;
  return static_cast<int16_t>(period);
}

TessraHeader headerFor(int16_t sampleRate, int16_t framesPerSecond, int16_t channels, int16_t height) {
  TessraHeader header;
  header.samplesPerFrame = samplesPerFrameFor(sampleRate, framesPerSecond);
  header.audioPeriod = audioPeriodFor(sampleRate);
  header.channels = channels;
  header.height = height;
  header.width = kRowPixels;
  return header;
}

int chooseFramesPerSecond(int asked, double sourceRate) {
  if (asked > 0) return asked;
  // 23.976 becomes 24 and 0.3 becomes 1; a source above 25 gets 25.
  if (sourceRate > 0 && sourceRate <= 25) return std::max(1, static_cast<int>(std::lround(sourceRate)));
  return 25;
}

SoundPlan planSound(int askedRate, int fps, bool exactRate) {
  SoundPlan plan;
  if (exactRate) {
    // 22050 Hz at 24 frames a second is 918 samples a frame, so the rate becomes 22032. REQUIRES:
    // fps above 0.
    const int perFrame = std::max(2, askedRate / fps & ~1);
    plan.rate = perFrame * fps;
    plan.samplesPerFrame = perFrame;
    plan.rateChanged = plan.rate != askedRate;
    if (plan.rate > kHighestSoundRate) {
      plan.refusal = Status::refused("two samples a frame at " + std::to_string(fps) + " frames a second need " +
                                     std::to_string(plan.rate) + " Hz, above " + std::to_string(kHighestSoundRate));
    }
    return plan;
  }
  plan.rate = askedRate;
  plan.samplesPerFrame =
      samplesPerFrameFor(static_cast<int16_t>(askedRate), static_cast<int16_t>(std::min(fps, 32767)));
  if (plan.samplesPerFrame <= 0) {
    plan.refusal = Status::refused(std::to_string(askedRate) + " Hz at " + std::to_string(fps) +
                                   " frames a second gives no whole sample pair per frame");
  }
  return plan;
}

int64_t frameTimeNs(int64_t k, int fps, int64_t startNs) {
  // Computed from k each time, so rounding does not add up: at 30 frames a second, frame 3 is at
  // exactly 100000000.
  return startNs + roundedQuotient(static_cast<__int128>(k) * kNanosecondsPerSecond, fps);
}

int64_t pictureTimeNs(int64_t ticks, int tickNum, int tickDen) {
  // Without a usable tick length, the ticks pass through as nanoseconds.
  if (tickNum <= 0 || tickDen <= 0) return ticks;
  return roundedQuotient(static_cast<__int128>(ticks) * tickNum * kNanosecondsPerSecond, tickDen);
}

int64_t soundOffsetSamples(int64_t soundStartNs, int64_t startNs, int rate) {
  // Positive when the sound starts after the pictures: 20 ms at 22050 Hz is 441 samples.
  const __int128 late = std::clamp<__int128>(static_cast<__int128>(soundStartNs) - startNs, -kDayNs, kDayNs);
  const __int128 samples = late * rate;
  // Rounded to the nearest sample, halves away from zero.
  const __int128 half = kNanosecondsPerSecond / 2;
  return static_cast<int64_t>((samples >= 0 ? samples + half : samples - half) / kNanosecondsPerSecond);
}
