#include "ham/OptimalFrameEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "ham/Ham6Decoder.h"

namespace {

uint8_t clampLevel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// What a row missed by, per component, padded at both ends by copies of
// the row's end pixels, which stand for their missing neighbours.
constexpr int kMostCarryReach = 4;
using RowMisses = std::array<std::array<int32_t, kRowPixels + 2 * kMostCarryReach>, 3>;
using RowCarry = std::array<std::array<int32_t, kRowPixels>, 3>;

// The carry into the row below: a blend of the misses within kReach pixels
// either side, each weighted by kReach + 1 less its distance, damped to
// kTenths / 10. The constants let the compiler divide by multiplying and
// put the loops on the vector unit.
template <int kReach, int kTenths>
void blendMisses(const RowMisses& missed, RowCarry& carry) {
  constexpr int kWeights = (kReach + 1) * (kReach + 1);
  for (int component = 0; component < 3; ++component) {
    std::array<int32_t, kRowPixels>& sum = carry[component];
    sum.fill(0);
    for (int d = -kReach; d <= kReach; ++d) {
      const int32_t weight = kReach + 1 - (d < 0 ? -d : d);
      const int32_t* from = missed[component].data() + kMostCarryReach + d;
      for (int x = 0; x < kRowPixels; ++x) sum[x] += weight * from[x];
    }
    for (int32_t& v : sum) v = kTenths * v / (10 * kWeights);
  }
}

// Whether `dither` carries each row's error into the next.
bool carriesError(OptimalDither dither) { return dither == OptimalDither::kRows || dither == OptimalDither::kAuto; }

// kRows carries all of the error, its 1-2-1 blend damped to 0.7; kAuto only
// its low-frequency part, over 4 pixels either side, damped to 0.6.
void carryError(OptimalDither dither, const RowMisses& missed, RowCarry& carry) {
  if (dither == OptimalDither::kRows) blendMisses<1, 7>(missed, carry);
  if (dither == OptimalDither::kAuto) blendMisses<4, 6>(missed, carry);
}

bool steady(const RgbPixel& now, const RgbPixel& before) {
  return std::abs(now.red - before.red) <= kSteadyLevels && std::abs(now.green - before.green) <= kSteadyLevels &&
         std::abs(now.blue - before.blue) <= kSteadyLevels;
}

// The weighted squared error of showing `colour` (colourIndex()) for `source`.
int32_t colourError(const RgbPixel& source, int colour, const ErrorWeights& w) {
  auto miss = [](int level, int value) {
    const int shown = displayChannel(static_cast<uint8_t>(value));
    return (level - shown) * (level - shown);
  };
  return w.red * miss(source.red, colour >> 8) + w.green * miss(source.green, (colour >> 4) & 15) +
         w.blue * miss(source.blue, colour & 15);
}

}  // namespace

struct OptimalFrameEncoder::Worker {
  Worker(const ErrorWeights& weights, bool vector)
      : encoder(weights, vector ? OptimalRowEncoder::Path::kFastest : OptimalRowEncoder::Path::kReference) {}
  OptimalRowEncoder encoder;
  // The row being encoded at 8 bits a component: the frame's own, or
  // `widened` from its 5:5:5 row.
  const RgbRow* source = nullptr;
  RgbRow widened{}, targets{};
  HamRow codes{};
  HamColourRow shown{};
  std::array<int16_t, kRowPixels> favoured{};
  // The error carried into the next row, per pixel and component, in 8-bit
  // levels (kRows, kAuto).
  RowCarry carry{};
  RowMisses missed{};
};

OptimalFrameEncoder::OptimalFrameEncoder(const OptimalSettings& settings, bool vector, int threads)
    : settings_(settings), chosenFor_(kMaxHeight), lastShown_(kMaxHeight) {
  const int count = threads > 0 ? threads : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  for (int i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>(settings.weights, vector));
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
  const ErrorWeights& w = settings_.weights;
  const int32_t bonus = (w.red + w.green + w.blue) * kSteadyBonusLevels * kSteadyBonusLevels;
  if (carrying) {
    for (auto& c : worker.carry) c.fill(0);
  }
  for (int y = firstRow; y < endRow; ++y) {
    aimAtRow(worker, y);
    if (favour) favourSteadyColours(worker, y);
    worker.encoder.encodeRow(worker.targets, worker.codes, favour ? worker.favoured.data() : nullptr, bonus);
    storeRow(worker.codes, y, *job_.store);
    decodeRow(worker.codes, worker.shown);
    noteShown(worker, y);
    if (carrying) carryMisses(worker);
  }
}

void OptimalFrameEncoder::aimAtRow(Worker& worker, int y) {
  const SourceFrame& frame = *job_.frame;
  if (static_cast<int>(frame.fullColour.size()) > y) {
    worker.source = &frame.fullColour[y];
  } else {
    rgbTargetsOf(frame.rows[y], worker.widened);
    worker.source = &worker.widened;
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

void OptimalFrameEncoder::favourSteadyColours(Worker& worker, int y) {
  const ErrorWeights& w = settings_.weights;
  const int32_t growth = (w.red + w.green + w.blue) * kSteadyErrorGrowth;
  for (int x = 0; x < kRowPixels; ++x) {
    // Kept while the source stays near the one the colour was chosen for,
    // and the colour's error does not grow much past its error then.
    const RgbPixel& s = (*worker.source)[x];
    const RgbPixel& chosenFor = chosenFor_[y][x];
    const int16_t shown = lastShown_[y][x];
    const bool keep = steady(s, chosenFor) && colourError(s, shown, w) <= colourError(chosenFor, shown, w) + growth;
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
  for (int x = 0; x < kRowPixels; ++x) {
    const RgbPixel& t = worker.targets[x];
    const HamColour& c = worker.shown[x];
    missed[0][kMostCarryReach + x] = t.red - displayChannel(c.red);
    missed[1][kMostCarryReach + x] = t.green - displayChannel(c.green);
    missed[2][kMostCarryReach + x] = t.blue - displayChannel(c.blue);
  }
  for (auto& m : missed) {
    std::fill(m.begin(), m.begin() + kMostCarryReach, m[kMostCarryReach]);
    std::fill(m.end() - kMostCarryReach, m.end(), m[kMostCarryReach + kRowPixels - 1]);
  }
  carryError(settings_.dither, missed, worker.carry);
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
