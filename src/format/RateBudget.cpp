#include "format/RateBudget.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/Records.h"
#include "format/TessraTiming.h"

namespace {

// The bytes of one record of a usable header: its rows, then one sound
// block or two.
double recordBytes(const TessraHeader& header) {
  return static_cast<double>(header.height) * kPlanarRowBytes +
         (header.channels == 2 ? 2 : 1) * static_cast<double>(header.samplesPerFrame);
}

}  // namespace

double bytesPerSecond(const TessraHeader& header) {
  if (header.audioPeriod <= 0 || header.samplesPerFrame <= 0 || header.height <= 0) return 0;
  return recordBytes(header) * kAudioClockHz / (static_cast<double>(header.audioPeriod) * header.samplesPerFrame);
}

int64_t recordsWithin(const TessraHeader& header, double bytes) {
  const double record = recordBytes(header);
  if (!(record > 0) || !(bytes >= kTessraHeaderBytes + record)) return 0;
  return static_cast<int64_t>(std::floor((bytes - kTessraHeaderBytes) / record));
}

namespace {

// What a file of `fps`, `rows` and the sound rate `rate` asked needs.
BudgetPlan planOf(const Budget& budget, const BudgetWanted& wanted, int fps, int rows, int rate) {
  BudgetPlan plan;
  plan.fps = fps;
  plan.rows = rows;
  plan.rate = rate;
  const SoundPlan sound = planSound(rate, fps, wanted.exactRate);
  const TessraHeader header =
      headerFor(static_cast<int16_t>(std::min(sound.rate, kHighestSoundRate)), static_cast<int16_t>(fps),
                static_cast<int16_t>(wanted.channels), static_cast<int16_t>(rows));
  plan.bytesPerSecond = bytesPerSecond(header);
  plan.bytes = kTessraHeaderBytes + (std::ceil(budget.seconds * fps) + 1) * recordBytes(header);
  plan.fits = sound.refusal.ok() && plan.bytesPerSecond > 0 &&
              (budget.bytesPerSecond > 0 ? plan.bytesPerSecond <= budget.bytesPerSecond : plan.bytes <= budget.bytes);
  return plan;
}

// The lowest sound rate asked that still times a sound at `fps`: at least
// kLowestSoundRate once made a whole, even number of samples a frame.
int lowestRateAt(int fps, bool exactRate) {
  int lowest = kLowestSoundRate;
  while (planSound(lowest, fps, exactRate).rate < kLowestSoundRate ||
         planSound(lowest, fps, exactRate).samplesPerFrame <= 0) {
    ++lowest;
  }
  return lowest;
}

}  // namespace

BudgetPlan planWithin(const Budget& budget, const BudgetWanted& wanted) {
  int fps = wanted.fps, rows = wanted.rows, rate = wanted.rate;
  auto fits = [&] { return planOf(budget, wanted, fps, rows, rate).fits; };
  auto lowestRate = [&] { return lowestRateAt(fps, wanted.exactRate); };
  // What is given up, in order: each value lowered by its step toward its
  // floor (made when the stage is reached), only while the plan does not
  // fit.
  struct Stage {
    int& value;
    std::function<int()> floor;
    int step;
    bool given;
  };
  const int keptRows = std::min(rows, kBudgetKeptRows) & ~1, keptFps = std::min(fps, kBudgetKeptFps);
  const int watchableRows = std::min(rows, kWatchableRows) & ~1, watchableFps = std::min(fps, kWatchableFps);
  const Stage stages[] = {
      // Silence is worth nothing: it goes first.
      {rate, lowestRate, 1, wanted.rateGiven || wanted.sound},
      {rows, [&] { return keptRows; }, 2, wanted.rowsGiven},
      {rate, [&] { return std::max(std::min(wanted.rate, kBudgetHalvedSoundRate), lowestRate()); }, 1,
       wanted.rateGiven},
      {fps, [&] { return keptFps; }, 1, wanted.fpsGiven},
      {rate, [&] { return std::max(std::min(wanted.rate, kBudgetKeptSoundRate), lowestRate()); }, 1, wanted.rateGiven},
      // The least that is still a picture to watch, before anything below.
      {fps, [&] { return watchableFps; }, 1, wanted.fpsGiven},
      {rows, [&] { return watchableRows; }, 2, wanted.rowsGiven},
      {fps, [] { return 1; }, 1, wanted.fpsGiven},
      {rows, [] { return 2; }, 2, wanted.rowsGiven},
      {rate, lowestRate, 1, wanted.rateGiven},
  };
  for (const Stage& stage : stages) {
    if (stage.given) continue;
    const int floor = stage.floor();
    while (!fits() && stage.value - stage.step >= floor) stage.value -= stage.step;
  }
  // As many rows back as still fit, where a lower frame rate left room.
  if (!wanted.rowsGiven && fits()) {
    while (rows + 2 <= wanted.rows) {
      rows += 2;
      if (!fits()) {
        rows -= 2;
        break;
      }
    }
  }
  return planOf(budget, wanted, fps, rows, rate);
}

bool watchable(const BudgetPlan& plan) { return plan.rows >= kWatchableRows && plan.fps >= kWatchableFps; }

BudgetPlan leastWatchable(const Budget& budget, const BudgetWanted& wanted) {
  const int fps = wanted.fpsGiven ? wanted.fps : std::min(wanted.fps, kWatchableFps);
  const int rows = wanted.rowsGiven ? wanted.rows : std::min(wanted.rows, kWatchableRows);
  // The sound the plan keeps until the picture is below this.
  const int lowest = lowestRateAt(fps, wanted.exactRate);
  const int rate = wanted.rateGiven ? wanted.rate
                   : wanted.sound   ? std::max(std::min(wanted.rate, kBudgetKeptSoundRate), lowest)
                                    : lowest;
  return planOf(budget, wanted, fps, rows, rate);
}
