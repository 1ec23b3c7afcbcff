#ifndef AVI2TESSRA_HAM_OPTIMALFRAMEENCODER_H_
#define AVI2TESSRA_HAM_OPTIMALFRAMEENCODER_H_

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "ham/DitherCarry.h"
#include "ham/FrameEncoder.h"
#include "ham/OptimalRowEncoder.h"
#include "ham/PerceptualRowEncoder.h"
#include "ham/PlaneInterleaver.h"

// How the optimal encoder's targets are dithered.
enum class OptimalDither {
  kOff,
  // Each row's error, as shown, carried into the row below (a quarter from
  // each neighbour, half from straight above, damped to 0.7): less banding
  // on smooth photographs. The error is carried within each of
  // kDitheredBands bands of rows, which are encoded side by side.
  kRows,
  // Targets a quarter of a 4-bit step up where x + y is odd and down where
  // it is even.
  kCheckerboard,
  // The error carried into the row below as with kRows, but only its
  // low-frequency part (a weighted mean over 4 pixels either side), damped
  // per component (red 0.5, green 0.6, blue 0.3: the eye follows green
  // most, blue least): what a row misses over an area, the step of a band
  // or a cast of colour, is made up by the rows below, so smooth parts do
  // not band, and the misses of single pixels at detail average away
  // instead of being passed on as texture the next row could not follow.
  //
  // A carry from above alone would lie across the picture in lines, so it
  // is spread over both dimensions by a fixed threshold pattern
  // (ditherThreshold()): each pixel takes between none and twice the carry.
  // Where the source is smooth, the pattern also moves the targets by up to
  // kSmoothThresholdLevels, so that a gradient too gentle for the carry to
  // change a step (a sky over many rows) still mixes its two steps instead
  // of showing rows of one flat colour.
  //
  // Video: where a pixel's source stays within kSteadyLevels of the source
  // its target was made for, the target is kept, moved by half of the
  // source's change, so that a source's grain does not stir the dither from
  // frame to frame, while a slow change (a pan, a fade) is followed.
  //
  // Errors count green most and blue least (kPerceptualWeights) unless
  // weights are given.
  kAuto,
};

// How many bands of rows kRows and kAuto carry error within: as many on every
// machine, so that the bytes made do not depend on its cores.
constexpr int kDitheredBands = 8;

// The weights kAuto counts errors with: as the eye's sensitivity goes,
// green most and blue least, without giving up the colour's accuracy.
constexpr ErrorWeights kPerceptualWeights{4, 6, 3};

// The error each row's codes are the least of.
enum class OptimalError {
  // A weighted sum of squared misses per component (ErrorWeights,
  // OptimalRowEncoder).
  kRgb,
  // Squared luma plus half the squared colour differences of the miss
  // (PerceptualError.h, PerceptualRowEncoder): what a person sees first,
  // brightness at edges, kept right, colour let lag.
  kPerceptual,
};

struct OptimalSettings {
  OptimalError error = OptimalError::kPerceptual;
  // With kRgb; unset: kPerceptualWeights with kAuto, 1, 1, 1 otherwise
  // (weightsOf()).
  std::optional<ErrorWeights> weights;
  OptimalDither dither = OptimalDither::kAuto;
  // Video is not a set of stills: where a pixel's source has not changed
  // (no component by more than kSteadyLevels) since the frame whose colour
  // it still shows chose that colour, and the colour's error has not grown
  // by more than kSteadyErrorGrowth since, the colour counts the error of
  // kSteadyBonusLevels (kAutoSteadyBonusLevels with kAuto, whose targets
  // stay steady themselves) less in every component. Still parts of the
  // picture do not flicker between nearly equal codes, and slowly changing
  // parts (a pan, a zoom, a fade) do not drift from their source.
  bool steady = true;
};

// The weights `settings` counts errors with.
ErrorWeights weightsOf(const OptimalSettings& settings);

// The largest change of a component, in 8-bit levels, still taken as the
// same source.
constexpr int kSteadyLevels = 4;
// A steady pixel's bonus: the error of this many levels in each component,
// about half a 4-bit step.
constexpr int kSteadyBonusLevels = 8;
constexpr int kAutoSteadyBonusLevels = 6;
// How much a kept colour's squared error may grow past its error when it
// was chosen, per unit of the weights: 96 at 1,1,1, as when a component
// that missed by 2 levels comes to miss by 10.
constexpr int kSteadyErrorGrowth = 32;
// Under kPerceptual the bonus is the error of a miss of the bonus's levels
// of brightness alone, and a kept colour's error may grow by as much as a
// miss of brightness does from 2 levels to 6: as the rgb error allows a
// grey's miss with kPerceptualWeights.
constexpr int kPerceptualSteadyErrorGrowth = 32;

// Encodes whole frames with OptimalRowEncoder, on one thread a core: the
// calling thread and helpers kept from frame to frame. Each row goes to
// whichever thread is free next; with kRows or kAuto dithering, which carry
// error from row to row, bands of rows are handed out instead. encode() is
// called from one thread and returns when every row is done; while it runs,
// a thread touches only its own working records and the rows it took, of
// the store and of the frame before.
class OptimalFrameEncoder : public FrameEncoder {
 public:
  // The rows and the dithering's steps run on `path`; `threads` 0 for one
  // a processor the process may run on (usableCpus(), at most 8).
  OptimalFrameEncoder(const OptimalSettings& settings, EncoderPath path, int threads = 0);
  ~OptimalFrameEncoder();
  OptimalFrameEncoder(const OptimalFrameEncoder&) = delete;
  OptimalFrameEncoder& operator=(const OptimalFrameEncoder&) = delete;

  // Encodes rows 0 to height - 1 of `frame` (its 8-bit rows when it has
  // them) into `store`; nothing for a height of 0 or less.
  // REQUIRES: height <= 216.
  void encode(const SourceFrame& frame, int height, FrameStore& store) override;

 private:
  struct Worker;
  // The frame being encoded, split into units: rows, or bands of rows.
  struct Job {
    const SourceFrame* frame = nullptr;
    FrameStore* store = nullptr;
    int height = 0;
    bool favour = false;  // the frame before holds colours to keep
    int units = 0;
    bool bands = false;
  };

  void startHelpers();
  void helperLoop(Worker& worker);
  // Encodes units of the job until none is left.
  void work(Worker& worker);
  void encodeRows(Worker& worker, int firstRow, int endRow);
  // The steps of a row y: its source and the targets aimed at (the
  // source, shifted by the checkerboard or the error carried from above);
  // the colours of the frame before kept where the source stayed; what was
  // shown noted for the next frame; what it missed by carried below.
  void aimAtRow(Worker& worker, int y);
  // kAuto's targets for row y: the carry spread by the threshold, the
  // threshold itself where the source is smooth, and the targets of steady
  // sources kept.
  void aimDithered(Worker& worker, int y);
  // Row y of the source at 8 bits a component: the frame's own, or its
  // 5:5:5 row widened into `worker`'s rows.
  const RgbRow& sourceRow(Worker& worker, int y) const;
  void favourSteadyColours(Worker& worker, int y);
  void noteShown(const Worker& worker, int y);
  void carryMisses(Worker& worker);

  const OptimalSettings settings_;
  const ErrorWeights weights_;                    // weightsOf(settings_)
  const bool vector_;                             // the dithering's steps on the vector unit
  std::vector<std::unique_ptr<Worker>> workers_;  // [0] the calling thread's
  std::vector<std::thread> helpers_;
  bool helpersStarted_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  std::atomic<int> nextUnit_{0};
  int64_t jobNumber_ = 0;
  int busyHelpers_ = 0;
  bool quitting_ = false;
  // The frame before, for the steady pixels: the colours it showed
  // (colourIndex()), and the source each was chosen for.
  std::vector<RgbRow> chosenFor_;
  std::vector<std::array<int16_t, kRowPixels>> lastShown_;
  int lastHeight_ = 0;
  // With kAuto, the targets kept for steady sources, a row each.
  std::vector<HeldTargets> held_;
  // What each row of the frame before asked the row encoder, and the codes
  // it got.
  struct RowAsked {
    bool valid = false;
    bool favour = false;
    RgbRow targets{};
    std::array<int16_t, kRowPixels> favoured{};
    HamRow codes{};
  };
  std::vector<RowAsked> asked_;
};

#endif  // AVI2TESSRA_HAM_OPTIMALFRAMEENCODER_H_
