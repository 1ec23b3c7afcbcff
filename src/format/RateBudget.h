#ifndef AVI2TESSRA_FORMAT_RATEBUDGET_H_
#define AVI2TESSRA_FORMAT_RATEBUDGET_H_

// What a Tessra file asks of the medium it plays from, and how much picture
// and sound a budget of it leaves, as pure functions. A file is read as it
// plays: every frame's record must come off the medium in one frame's time.

#include <cstdint>

#include "format/TessraFormat.h"

// The bytes a second a file of `header` needs to play: its record length
// (the rows, then one sound block or two) times the frames a second its
// sound implies (the audio clock over the period times the samples per
// frame); 0 where the header implies no frame rate.
double bytesPerSecond(const TessraHeader& header);

// The most whole records a file of `header` holds within `bytes`, its header
// counted; 0 where not even one fits, or the header has no record length.
int64_t recordsWithin(const TessraHeader& header, double bytes);

// What a conversion would make without a budget, and which of it the user
// gave (and so is kept).
struct BudgetWanted {
  int fps = 25;
  int rows = 216;
  int rate = 22050;  // the sound rate asked; TessraTiming's planSound() makes it whole
  int channels = 1;
  bool exactRate = true;
  bool fpsGiven = false, rowsGiven = false, rateGiven = false;
  // False for a file without sound (--no-audio, an input with none): its
  // silence still times the frames, but at the least rate that does as soon
  // as the budget needs room, before any picture is given up.
  bool sound = true;
};

// A budget: at most `bytesPerSecond`, or a whole file of at most `bytes`
// for a conversion of `seconds` (one of the two above 0).
struct Budget {
  double bytesPerSecond = 0;
  double bytes = 0;
  double seconds = 0;
};

// What a plan makes: the frames a second, rows and sound rate asked, and
// what the file then needs: bytes a second, and its bytes at most for the
// seconds given. `fits` when within the budget.
struct BudgetPlan {
  int fps = 0;
  int rows = 0;
  int rate = 0;
  double bytesPerSecond = 0;
  double bytes = 0;
  bool fits = false;
};

// Below these, the plan gives up something else first.
constexpr int kBudgetKeptRows = 100;
constexpr int kBudgetHalvedSoundRate = 11025;
constexpr int kBudgetKeptFps = 12;
constexpr int kBudgetKeptSoundRate = 5500;

// A picture of fewer rows than this, or fewer frames a second, is no longer
// one to watch: faces and text are gone below 50 rows of 320 pixels, and
// motion below 5 frames a second is a slide show.
constexpr int kWatchableRows = 50;
constexpr int kWatchableFps = 5;

// What a single-speed CD gives, 150K a second (K being 1024): the slowest
// medium a file is read from as it plays.
constexpr double kCdBytesPerSecond = 150 * 1024;

// The most picture and sound `budget` leaves of `wanted`: as much as wanted
// where it fits; else it gives up, each only as far as the budget needs and
// in this order, the rate of a file without sound down to its lowest, rows
// down to kBudgetKeptRows, the sound's rate down to kBudgetHalvedSoundRate
// Hz, the frame rate down to kBudgetKeptFps, the sound's rate down to
// kBudgetKeptSoundRate Hz, the frame rate down to kWatchableFps and rows
// down to kWatchableRows (so that a budget that allows a picture to watch
// keeps one), the frame rate down to 1, rows down to 2, and the sound's
// rate down to its lowest; then, where a lower frame rate left room, as
// many rows back as
// fit. What the user gave is never changed. When nothing fits, the plan
// with everything given up, which does not fit (`fits` false): what it
// needs is the least the budget must allow.
// A file of `seconds` is counted as ceil(seconds x fps) + 1 frames, one more
// than its frame times, for a last picture held.
BudgetPlan planWithin(const Budget& budget, const BudgetWanted& wanted);

// Whether `plan` leaves a picture to watch: at least kWatchableRows rows at
// kWatchableFps frames a second.
bool watchable(const BudgetPlan& plan);

// The least watchable file of `wanted` for `budget`'s seconds: kWatchableRows
// rows at kWatchableFps frames a second (or fewer where fewer are wanted,
// and what the user gave) with the sound planWithin() keeps that far, at
// most kBudgetKeptSoundRate Hz (for a file without sound the least that
// times the frames); `fits` says whether the budget allows it.
BudgetPlan leastWatchable(const Budget& budget, const BudgetWanted& wanted);

#endif  // AVI2TESSRA_FORMAT_RATEBUDGET_H_
