#ifndef AVI2TESSRA_FORMAT_TESSRATIMING_H_
#define AVI2TESSRA_FORMAT_TESSRATIMING_H_

// The timing rules of a Tessra file, as pure functions: how the two rates
// make the header's samples per frame and audio period, the frame rate and
// sound rate `tessra convert` chooses, and when each output frame falls.

#include <cstdint>
#include <string>

#include "core/Status.h"
#include "format/TessraFormat.h"

// floor(sampleRate / framesPerSecond) AND 0x7FFE (so even and at most 32766;
// 0 when framesPerSecond is 0).
int16_t samplesPerFrameFor(int16_t sampleRate, int16_t framesPerSecond);
// floor(3579545 / sampleRate), or -32768 when that does not fit 16 bits.
int16_t audioPeriodFor(int16_t sampleRate);

// The header of a file of `height` rows of 320 pixels with sound at
// `sampleRate` in `channels`, at `framesPerSecond`: the one place both
// programs get their header's values from.
TessraHeader headerFor(int16_t sampleRate, int16_t framesPerSecond, int16_t channels, int16_t height);

// The output's frames per second: `asked` when given (above 0); else the
// source's rate rounded, when it is known and at most 25; else 25.
int chooseFramesPerSecond(int asked, double sourceRate);

// The sound's rate and its samples per frame.
struct SoundPlan {
  int rate = 0;
  int samplesPerFrame = 0;
  bool rateChanged = false;  // exact rate: `rate` is not the one asked for
  Status refusal;            // why no sound can be timed so; ok when it can
};
// With `exactRate`, a whole, even number of samples per frame, so that the
// sound keeps in step with the picture however long the video: the asked
// rate is rounded down to one. Without it, the rate as asked and the samples
// per frame as avi2tessra derives them, refused when that is none. Either
// way headerFor(rate, fps, ...) gives the same samples per frame.
SoundPlan planSound(int askedRate, int fps, bool exactRate);

// The time of output frame `k` at `fps` frames a second, from `startNs`, in
// nanoseconds, rounded to the nearest.
int64_t frameTimeNs(int64_t k, int fps, int64_t startNs);

// The time of a picture stamped `ticks` of `tickNum`/`tickDen` seconds
// after the origin, in nanoseconds, rounded to the nearest as frame times
// are: a picture of frame k at 25 a second compares equal to output frame k.
int64_t pictureTimeNs(int64_t ticks, int tickNum, int tickDen);

// The samples of silence to put before the sound (above 0) or of sound to
// drop (below 0) so that sound starting `soundStartNs` after the picture's
// origin lines up with output frame 0 at `startNs`; bounded to a day's worth.
int64_t soundOffsetSamples(int64_t soundStartNs, int64_t startNs, int rate);

#endif  // AVI2TESSRA_FORMAT_TESSRATIMING_H_
