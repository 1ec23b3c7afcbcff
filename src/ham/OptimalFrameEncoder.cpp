#include "ham/OptimalFrameEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/UsableCpus.h"
#include "ham/Ham6Decoder.h"
#include "ham/PerceptualDither.h"
#include "ham/PerceptualError.h"

namespace {

uint8_t clampLevel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Whether `dither` carries each row's error into the next.
bool carriesError(OptimalDither dither) { return dither == OptimalDither::kRows || dither == OptimalDither::kAuto; }

// kRows carries all of the error, its 1-2-1 blend damped to 0.7; kAuto only
// its low-frequency part (carryLowFrequency()).
void carryError(OptimalDither dither, const RowMisses& missed, RowCarry& carry, bool vector) {
  if (dither == OptimalDither::kRows) blendMisses<1, 7, 7, 7>(missed, carry);
  if (dither == OptimalDither::kAuto) carryLowFrequency(missed, carry, vector);
}

bool steady(const RgbPixel& now, const RgbPixel& before) {
  return std::abs(now.red - before.red) <= kSteadyLevels && std::abs(now.green - before.green) <= kSteadyLevels &&
         std::abs(now.blue - before.blue) <= kSteadyLevels;
}

// The error of showing `colour` (colourIndex()) for `source`, as `error`
// counts it, in squared levels (weighted with kRgb).
int32_t colourError(const RgbPixel& source, int colour, OptimalError error, const ErrorWeights& w) {
  if (error == OptimalError::kPerceptual) return perceptualError(source, colour);
  auto miss = [](int level, int value) {
    const int shown = displayChannel(static_cast<uint8_t>(value));
    return (level - shown) * (level - shown);
  };
  return w.red * miss(source.red, colour >> 8) + w.green * miss(source.green, (colour >> 4) & 15) +
         w.blue * miss(source.blue, colour & 15);
}

}  // namespace

struct OptimalFrameEncoder::Worker {
  Worker(OptimalError error, const ErrorWeights& weights, EncoderPath path) {
    if (error == OptimalError::kPerceptual) {
      perceptual = std::make_unique<PerceptualRowEncoder>(path);
    } else {
      rgb = std::make_unique<OptimalRowEncoder>(weights, path);
    }
  }
  // Encodes `targets` into `codes`, favouring `favour` (or none).
  void encodeRow(const int16_t* favour, int32_t bonus) {
    if (perceptual) {
      perceptual->encodeRow(targets, codes, favour, bonus);
    } else {
      rgb->encodeRow(targets, codes, favour, bonus);
    }
  }
  // The row encoder of the error chosen; the other is null.
  std::unique_ptr<OptimalRowEncoder> rgb;
  std::unique_ptr<PerceptualRowEncoder> perceptual;
  // The row being encoded at 8 bits a component (sourceRow()).
  const RgbRow* source = nullptr;
  // Rows of a 5:5:5 frame widened to 8 bits, row y in widened[y % 3] (kAuto
  // reads the rows above and below too), each tagged with its job and row.
  std::array<RgbRow, 3> widened{};
  std::array<int64_t, 3> widenedTag{-1, -1, -1};
  // What the row aims at: `targets`; with kAuto, `carried` is the target
  // before the threshold, from which the miss is carried.
  RgbRow targets{}, carried{};
  RowSmoothness smooth{};
  HamRow codes{};
  HamColourRow shown{};
  std::array<int16_t, kRowPixels> favoured{};
  // The error carried into the next row, per pixel and component, in 8-bit
  // levels (kRows, kAuto).
  RowCarry carry{};
  RowMisses missed{};
};

ErrorWeights weightsOf(const OptimalSettings& settings) {
  if (settings.weights) return *settings.weights;
  return settings.dither == OptimalDither::kAuto ? kPerceptualWeights : ErrorWeights{};
}

OptimalFrameEncoder::OptimalFrameEncoder(const OptimalSettings& settings, EncoderPath path, int threads)
    : settings_(settings),
      weights_(weightsOf(settings)),
      vector_(onVectorUnit(path)),
      chosenFor_(kMaxHeight),
      lastShown_(kMaxHeight),
      asked_(kMaxHeight) {
  if (settings.dither == OptimalDither::kAuto) held_.resize(kMaxHeight);
  const int count = threads > 0 ? threads : std::clamp(usableCpus(), 1, 8);
  for (int i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>(settings.error, weights_, path));
}

OptimalFrameEncoder::~OptimalFrameEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void OptimalFrameEncoder::startHelpers() {
  helpersStarted_ = true;
  for (size_t i = 1; i < workers_.size(); ++i) {
    try {
      helpers_.emplace_back(&OptimalFrameEncoder::helperLoop, this, std::ref(*workers_[i]));
    } catch (const std::system_error&) {
      break;  // out of threads: the threads there are take every row
    }
  }
}

void OptimalFrameEncoder::helperLoop(Worker& worker) {
  int64_t done = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quitting_ || jobNumber_ != done; });
    if (quitting_) return;
    done = jobNumber_;
    lock.unlock();
    work(worker);
    lock.lock();
    if (--busyHelpers_ == 0) changed_.notify_all();
  }
}

void OptimalFrameEncoder::work(Worker& worker) {
  const Job& job = job_;
  for (int unit; (unit = nextUnit_.fetch_add(1)) < job.units;) {
    if (job.bands) {
      encodeRows(worker, job.height * unit / job.units, job.height * (unit + 1) / job.units);
    } else {
      encodeRows(worker, unit, unit + 1);
    }
  }
}

void OptimalFrameEncoder::encodeRows(Worker& worker, int firstRow, int endRow) {
  const bool favour = job_.favour;
  const bool carrying = carriesError(settings_.dither);
  const ErrorWeights& w = weights_;
  const int bonusLevels = settings_.dither == OptimalDither::kAuto ? kAutoSteadyBonusLevels : kSteadyBonusLevels;
  const int32_t bonus = (settings_.error == OptimalError::kPerceptual ? 1 : w.red + w.green + w.blue) * bonusLevels *
                        bonusLevels;
  if (carrying) {
    for (auto& c : worker.carry) c.fill(0);
  }
  for (int y = firstRow; y < endRow; ++y) {
    aimAtRow(worker, y);
    if (favour) favourSteadyColours(worker, y);
    // A row asked for again as the frame before asked for it (a still
    // scene, black bars) gets the codes it got: the search would find them.
    RowAsked& asked = asked_[y];
    if (asked.valid && asked.favour == favour && asked.targets == worker.targets &&
        (!favour || asked.favoured == worker.favoured)) {
      worker.codes = asked.codes;
    } else {
      worker.encodeRow(favour ? worker.favoured.data() : nullptr, bonus);
      asked = {true, favour, worker.targets, worker.favoured, worker.codes};
    }
    storeRow(worker.codes, y, *job_.store);
    decodeRow(worker.codes, worker.shown);
    noteShown(worker, y);
    if (carrying) carryMisses(worker);
  }
}

const RgbRow& OptimalFrameEncoder::sourceRow(Worker& worker, int y) const {
  const SourceFrame& frame = *job_.frame;
  if (static_cast<int>(frame.fullColour.size()) > y) return frame.fullColour[y];
  const int64_t tag = jobNumber_ * (kMaxHeight + 1) + y;
  RgbRow& widened = worker.widened[y % 3];
  if (worker.widenedTag[y % 3] != tag) {
    rgbTargetsOf(frame.rows[y], widened);
    worker.widenedTag[y % 3] = tag;
  }
  return widened;
}

void OptimalFrameEncoder::aimAtRow(Worker& worker, int y) {
  worker.source = &sourceRow(worker, y);
  if (settings_.dither == OptimalDither::kAuto) {
    aimDithered(worker, y);
    return;
  }
  const bool checkerboard = settings_.dither == OptimalDither::kCheckerboard;
  const RowCarry& c = worker.carry;
  for (int x = 0; x < kRowPixels; ++x) {
    const RgbPixel& s = (*worker.source)[x];
    const int shift = checkerboard ? ((x + y) % 2 ? 4 : -4) : 0;
    worker.targets[x] = {clampLevel(s.red + shift + c[0][x]), clampLevel(s.green + shift + c[1][x]),
                         clampLevel(s.blue + shift + c[2][x])};
  }
}

void OptimalFrameEncoder::aimDithered(Worker& worker, int y) {
  const RgbRow& source = *worker.source;
  const RgbRow& above = y > 0 ? sourceRow(worker, y - 1) : source;
  const RgbRow& below = y + 1 < job_.height ? sourceRow(worker, y + 1) : source;
  smoothnessOf(above, source, below, worker.smooth, vector_);
  if (settings_.error == OptimalError::kPerceptual) {
    aimPerceptually(source, worker.carry, worker.smooth, y, worker.carried, worker.targets);
  } else {
    aimWithThreshold(source, worker.carry, worker.smooth, y, worker.carried, worker.targets, vector_);
  }
  holdSteadyTargets(source, job_.favour, kSteadyLevels, held_[y], worker.carried, worker.targets, vector_);
}

void OptimalFrameEncoder::favourSteadyColours(Worker& worker, int y) {
  const ErrorWeights& w = weights_;
  const OptimalError error = settings_.error;
  const int32_t growth = error == OptimalError::kPerceptual ? kPerceptualSteadyErrorGrowth
                                                            : (w.red + w.green + w.blue) * kSteadyErrorGrowth;
  for (int x = 0; x < kRowPixels; ++x) {
    // Kept while the source stays near the one the colour was chosen for,
    // and the colour's error does not grow much past its error then.
    const RgbPixel& s = (*worker.source)[x];
    const RgbPixel& chosenFor = chosenFor_[y][x];
    const int16_t shown = lastShown_[y][x];
    const bool keep = steady(s, chosenFor) && colourError(s, shown, error, w) <= colourError(chosenFor, shown, error, w) + growth;
    worker.favoured[x] = keep ? shown : int16_t{-1};
  }
}

void OptimalFrameEncoder::noteShown(const Worker& worker, int y) {
  for (int x = 0; x < kRowPixels; ++x) {
    const auto shown = static_cast<int16_t>(colourIndex(worker.shown[x]));
    // A colour kept from the frame before stays tied to the source it was
    // chosen for, so that a slow change (a pan, a zoom, a fade) cannot carry
    // it away step by step; any other was chosen for this source.
    if (!job_.favour || worker.favoured[x] != shown) chosenFor_[y][x] = (*worker.source)[x];
    lastShown_[y][x] = shown;
  }
}

void OptimalFrameEncoder::carryMisses(Worker& worker) {
  // What the row missed by, spread into the row below.
  RowMisses& missed = worker.missed;
  const RgbRow& aimed = settings_.dither == OptimalDither::kAuto ? worker.carried : worker.targets;
  for (int x = 0; x < kRowPixels; ++x) {
    const RgbPixel& t = aimed[x];
    const HamColour& c = worker.shown[x];
    missed[0][kMostCarryReach + x] = t.red - displayChannel(c.red);
    missed[1][kMostCarryReach + x] = t.green - displayChannel(c.green);
    missed[2][kMostCarryReach + x] = t.blue - displayChannel(c.blue);
  }
  fillMissPadding(missed);
  if (settings_.dither == OptimalDither::kAuto && settings_.error == OptimalError::kPerceptual) {
    carryPerceptually(missed, worker.carry);
  } else {
    carryError(settings_.dither, missed, worker.carry, vector_);
  }
}

void OptimalFrameEncoder::encode(const SourceFrame& frame, int height, FrameStore& store) {
  if (height <= 0) return;
  if (!helpersStarted_) startHelpers();
  Job job;
  job.frame = &frame;
  job.store = &store;
  job.height = height;
  // The frame before is of use only while the picture keeps its height.
  job.favour = settings_.steady && lastHeight_ == height;
  job.bands = carriesError(settings_.dither);
  job.units = job.bands ? std::min(kDitheredBands, height) : height;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    nextUnit_.store(0);
    busyHelpers_ = static_cast<int>(helpers_.size());
    ++jobNumber_;
  }
  changed_.notify_all();
  work(*workers_[0]);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return busyHelpers_ == 0; });
  lastHeight_ = height;
}
