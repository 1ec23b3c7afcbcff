// Speed of the hot path: whole frames of RGB 5:5:5 rows encoded to HAM6 codes
// and packed into bitplanes. Rates are in pixels per second
// ("items_per_second").
//
// Every content kind uses 300 distinct frames (38 MB), more than any cache
// holds, so that neither the caches nor the branch predictor can learn them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "ham/EncoderChoice.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/OptimalFrameEncoder.h"
#include "ham/OptimalRowEncoder.h"
#include "ham/PlaneInterleaver.h"
#include "ham/VectorTarget.h"

namespace {

enum Content { kNoise, kSmooth, kBlackWhiteRuns, kContents };
const char* const kContentNames[] = {"noise", "smooth", "black-white runs"};
constexpr int kFrames = 300;
constexpr int kHeight = 200;

uint16_t pixelWord(Content content, std::mt19937& random, int frame, int x, int y) {
  switch (content) {
    case kNoise: return static_cast<uint16_t>(random());
    case kSmooth: {
      // Slow diagonal gradients that move from frame to frame.
      const int r = ((x + frame) * 31 / 400) & 31, g = ((y * 2 + frame) * 31 / 500) & 31;
      const int b = ((x + y + 3 * frame) * 31 / 700) & 31;
      return static_cast<uint16_t>((r << 10) | (g << 5) | b);
    }
    default: return ((x / (4 + (y + frame) % 13)) & 1) ? 0x7FFF : 0x0000;
  }
}

const std::vector<SourceFrame>& framesOf(Content content) {
  static std::vector<SourceFrame> frames[kContents];
  std::vector<SourceFrame>& made = frames[content];
  if (!made.empty()) return made;
  std::mt19937 random(7);
  made.assign(kFrames, SourceFrame(kMaxHeight));
  for (int f = 0; f < kFrames; ++f) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kRowPixels; ++x) {
        const uint16_t word = pixelWord(content, random, f, x, y);
        made[f].rows[y][2 * x] = static_cast<uint8_t>(word);
        made[f].rows[y][2 * x + 1] = static_cast<uint8_t>(word >> 8);
      }
    }
  }
  return made;
}

// Path 0 is the one-row reference; path k the k-th vector instruction set
// this processor runs (availableVectorTargets()). Makes the frame encoder
// `choice` names on `path` and names the path in `name`; null when the
// processor has no such path. forceVectorTarget(0) undoes the choice.
std::unique_ptr<FrameEncoder> encoderOnPath(benchmark::State& state, size_t path, const EncoderChoice& choice,
                                            std::string& name) {
  const std::vector<VectorTarget> targets = availableVectorTargets();
  if (path > targets.size()) {
    state.SkipWithError("no such vector path on this processor");
    return nullptr;
  }
  forceVectorTarget(path == 0 ? 0 : targets[path - 1].id);
  name = path == 0 ? std::string("reference") : targets[path - 1].name;
  return makeFrameEncoder(choice, path == 0 ? EncoderPath::kReference : EncoderPath::kFastest);
}

void BM_EncodeFrame(benchmark::State& state) {
  const auto& frames = framesOf(static_cast<Content>(state.range(0)));
  const bool dithering = state.range(1) != 0;
  EncoderChoice greedy;
  greedy.dithering = dithering;
  std::string pathName;
  auto encoder = encoderOnPath(state, static_cast<size_t>(state.range(2)), greedy, pathName);
  if (!encoder) return;
  auto store = std::make_unique<FrameStore>();
  size_t f = 0;
  for (auto _ : state) {
    encoder->encode(frames[f++ % frames.size()], kHeight, *store);
    benchmark::ClobberMemory();
  }
  forceVectorTarget(0);
  state.SetItemsProcessed(state.iterations() * kRowPixels * kHeight);
  state.SetLabel(std::string(kContentNames[state.range(0)]) + (dithering ? ", dithering, " : ", ") + pathName);
}
BENCHMARK(BM_EncodeFrame)->ArgsProduct({{kNoise, kSmooth, kBlackWhiteRuns}, {0, 1}, {0, 1, 2, 3, 4}});

void BM_StoreRow(benchmark::State& state) {
  const auto& frames = framesOf(static_cast<Content>(state.range(0)));
  Ham6LineEncoder encoder;
  std::vector<HamRow> codes(kHeight);
  for (int y = 0; y < kHeight; ++y) encoder.encodeRow(frames[0].rows[y], y, true, codes[y]);
  auto store = std::make_unique<FrameStore>();
  size_t i = 0;
  for (auto _ : state) {
    storeRow(codes[i % kHeight], static_cast<int>(i % kHeight), *store);
    benchmark::ClobberMemory();
    ++i;
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
  state.SetLabel(kContentNames[state.range(0)]);
}
BENCHMARK(BM_StoreRow)->DenseRange(kNoise, kBlackWhiteRuns);

// The codes of least error (OptimalRowEncoder) for whole frames, the rows
// spread over the cores as tessra convert spreads them, on each path as
// BM_EncodeFrame numbers them. Rates are in pixels per second; a frame of
// 320 by 200 is 64000 of them.
void BM_EncodeFrameOptimally(benchmark::State& state) {
  const auto& frames = framesOf(static_cast<Content>(state.range(0)));
  EncoderChoice optimal;
  optimal.optimal = true;
  std::string pathName;
  auto encoder = encoderOnPath(state, static_cast<size_t>(state.range(1)), optimal, pathName);
  if (!encoder) return;
  auto store = std::make_unique<FrameStore>();
  size_t f = 0;
  for (auto _ : state) {
    encoder->encode(frames[f], kHeight, *store);
    benchmark::DoNotOptimize(store->bytes.data());
    f = (f + 1) % frames.size();
  }
  forceVectorTarget(0);
  state.SetItemsProcessed(state.iterations() * kRowPixels * kHeight);
  state.SetLabel(std::string(kContentNames[state.range(0)]) + ", " + pathName);
}
BENCHMARK(BM_EncodeFrameOptimally)->ArgsProduct({{kNoise, kSmooth, kBlackWhiteRuns}, {0, 1, 2, 3, 4}})->UseRealTime();

// What each way of dithering adds to the optimal encoder, on the fastest
// path: off, auto (the default) and rows.
void BM_EncodeFrameOptimallyDithered(benchmark::State& state) {
  const auto& frames = framesOf(static_cast<Content>(state.range(0)));
  constexpr OptimalDither kDithers[] = {OptimalDither::kOff, OptimalDither::kAuto, OptimalDither::kRows};
  constexpr const char* kDitherNames[] = {"off", "auto", "rows"};
  EncoderChoice choice;
  choice.optimal = true;
  choice.settings.dither = kDithers[state.range(1)];
  const auto encoder = makeFrameEncoder(choice);
  auto store = std::make_unique<FrameStore>();
  size_t f = 0;
  for (auto _ : state) {
    encoder->encode(frames[f], kHeight, *store);
    benchmark::DoNotOptimize(store->bytes.data());
    f = (f + 1) % frames.size();
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels * kHeight);
  state.SetLabel(std::string(kContentNames[state.range(0)]) + ", --dither " + kDitherNames[state.range(1)]);
}
BENCHMARK(BM_EncodeFrameOptimallyDithered)->ArgsProduct({{kNoise, kSmooth, kBlackWhiteRuns}, {0, 1, 2}})->UseRealTime();

// The same frames in full colour, as tessra convert gives them to the
// optimal encoder: each 5:5:5 row widened to 8 bits a component.
const std::vector<SourceFrame>& fullColourFramesOf(Content content) {
  static std::vector<SourceFrame> frames[kContents];
  std::vector<SourceFrame>& made = frames[content];
  if (!made.empty()) return made;
  const std::vector<SourceFrame>& words = framesOf(content);
  made.resize(words.size());
  for (size_t f = 0; f < words.size(); ++f) {
    made[f].fullColour.resize(kHeight);
    for (int y = 0; y < kHeight; ++y) rgbTargetsOf(words[f].rows[y], made[f].fullColour[y]);
  }
  return made;
}

// Each way of dithering under each error on one core, from full colour:
// what the dithering and the error cost, apart from the spreading over
// cores; on the best path, or on the best path of 256-bit vectors at most
// (AVX2 on a processor with AVX-512).
void BM_EncodeFrameOptimallyOnOneCore(benchmark::State& state) {
  const auto& frames = fullColourFramesOf(static_cast<Content>(state.range(0)));
  constexpr OptimalDither kDithers[] = {OptimalDither::kOff, OptimalDither::kAuto, OptimalDither::kRows};
  constexpr const char* kDitherNames[] = {"off", "auto", "rows"};
  constexpr OptimalError kErrors[] = {OptimalError::kRgb, OptimalError::kPerceptual};
  constexpr const char* kErrorNames[] = {"rgb", "perceptual"};
  std::string path = chosenVectorTarget().name;
  if (state.range(3) == 1) {
    const std::vector<VectorTarget> targets = availableVectorTargets();
    const auto narrow = std::find_if(targets.begin(), targets.end(), [](const VectorTarget& t) { return !t.wide; });
    if (narrow == targets.end()) {
      state.SkipWithError("no narrower vector path");
      return;
    }
    forceVectorTarget(narrow->id);
    path = narrow->name;
  }
  OptimalSettings settings;
  settings.dither = kDithers[state.range(1)];
  settings.error = kErrors[state.range(2)];
  OptimalFrameEncoder encoder(settings, EncoderPath::kFastest, 1);
  auto store = std::make_unique<FrameStore>();
  size_t f = 0;
  for (auto _ : state) {
    encoder.encode(frames[f], kHeight, *store);
    benchmark::DoNotOptimize(store->bytes.data());
    f = (f + 1) % frames.size();
  }
  forceVectorTarget(0);
  state.SetItemsProcessed(state.iterations() * kRowPixels * kHeight);
  state.SetLabel(std::string(kContentNames[state.range(0)]) + ", --dither " + kDitherNames[state.range(1)] +
                 ", --error " + kErrorNames[state.range(2)] + ", " + path);
}
BENCHMARK(BM_EncodeFrameOptimallyOnOneCore)
    ->ArgsProduct({{kNoise, kSmooth, kBlackWhiteRuns}, {0, 1, 2}, {0, 1}, {0, 1}});

// One row at a time on one core: the optimal encoder's own speed on the
// best path, without the spreading over cores.
void BM_EncodeRowOptimally(benchmark::State& state) {
  const auto& frames = framesOf(static_cast<Content>(state.range(0)));
  OptimalRowEncoder encoder;
  RgbRow targets;
  HamRow codes;
  size_t i = 0;
  for (auto _ : state) {
    rgbTargetsOf(frames[i / kHeight % frames.size()].rows[i % kHeight], targets);
    benchmark::DoNotOptimize(encoder.encodeRow(targets, codes));
    ++i;
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
  state.SetLabel(std::string(kContentNames[state.range(0)]) + ", " + chosenVectorTarget().name);
}
BENCHMARK(BM_EncodeRowOptimally)->DenseRange(kNoise, kBlackWhiteRuns);

}  // namespace
