// Whole frames through the optimal encoder: still pictures that stay still,
// dithering that brings a flat colour's mean closer, and bytes that do not
// depend on how the rows are split over threads.

#include "ham/OptimalFrameEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ham/Ham6Decoder.h"

namespace {

constexpr int kHeight = 64;

// The colours each pixel of a stored frame shows.
std::vector<HamColourRow> shownColours(const FrameStore& store) {
  std::vector<HamColourRow> shown(kHeight);
  for (int y = 0; y < kHeight; ++y) decodeStoredRow(store, y, shown[y]);
  return shown;
}

// A smooth picture with a little noise on it, new noise for every `seed`:
// what a camera pointed at a still scene gives.
std::unique_ptr<SourceFrame> noisyStill(unsigned seed) {
  auto frame = std::make_unique<SourceFrame>();
  frame->fullColour.resize(kHeight);
  std::mt19937 random(seed);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kRowPixels; ++x) {
      auto level = [&](int v) {
        return static_cast<uint8_t>(std::clamp(v + static_cast<int>(random() % 5) - 2, 0, 255));
      };
      frame->fullColour[y][x] = {level(40 + x / 2), level(60 + y * 2), level(200 - x / 3)};
    }
  return frame;
}

// How many pixels change their shown colour from each frame to the next,
// over `frames` frames of the noisy still.
int changesOverNoisyStill(const OptimalSettings& settings, int frames) {
  OptimalFrameEncoder encoder(settings, true);
  auto store = std::make_unique<FrameStore>();
  std::vector<HamColourRow> before;
  int changes = 0;
  for (int f = 0; f < frames; ++f) {
    encoder.encode(*noisyStill(f + 1), kHeight, *store);
    const std::vector<HamColourRow> shown = shownColours(*store);
    if (!before.empty())
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kRowPixels; ++x) changes += !(shown[y][x] == before[y][x]);
    before = shown;
  }
  return changes;
}

TEST(OptimalFrameEncoderTest, AStillPictureWithNoiseKeepsItsColoursFromFrameToFrame) {
  OptimalSettings flickering;
  flickering.steady = false;
  const int without = changesOverNoisyStill(flickering, 4);
  const int with = changesOverNoisyStill(OptimalSettings{}, 4);
  // The noise alone moves many pixels between equally good codes.
  EXPECT_GT(without, 3 * kRowPixels * kHeight / 20);
  EXPECT_LT(with * 10, without);
}

// The squared error of the colours a frame shows against its source.
int64_t shownError(const SourceFrame& frame, const FrameStore& store) {
  int64_t error = 0;
  const std::vector<HamColourRow> shown = shownColours(store);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kRowPixels; ++x) {
      const RgbPixel& s = frame.fullColour[y][x];
      const HamColour& c = shown[y][x];
      for (const auto& [source, value] : {std::pair<int, int>{s.red, c.red}, {s.green, c.green}, {s.blue, c.blue}}) {
        error += (source - 17 * value) * (source - 17 * value);
      }
    }
  return error;
}

TEST(OptimalFrameEncoderTest, ASlowChangeIsFollowedNotHeld) {
  // Every frame a level brighter than the one before (a slow fade, or the
  // sky of a slow pan): each pixel stays within the steady margin of the
  // frame before, but not of the frame that chose its colour. After 40
  // frames the picture is within 15% of the error a fresh start gets.
  auto frameAt = [](int f) {
    auto frame = std::make_unique<SourceFrame>();
    frame->fullColour.resize(kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kRowPixels; ++x) {
        frame->fullColour[y][x] = {static_cast<uint8_t>(40 + x / 2 + f), static_cast<uint8_t>(60 + y * 2 + f),
                                   static_cast<uint8_t>(200 - x / 3)};
      }
    return frame;
  };
  OptimalFrameEncoder going(OptimalSettings{}, true), fresh(OptimalSettings{}, true);
  auto store = std::make_unique<FrameStore>(), expected = std::make_unique<FrameStore>();
  for (int f = 0; f < 40; ++f) going.encode(*frameAt(f), kHeight, *store);
  const auto last = frameAt(39);
  fresh.encode(*last, kHeight, *expected);
  const int64_t followed = shownError(*last, *store), best = shownError(*last, *expected);
  // (Held from the frame before alone, it came to 1.35 times as much.)
  EXPECT_LT(followed * 20, best * 23) << followed << " against " << best << " fresh";
}

TEST(OptimalFrameEncoderTest, APictureThatChangesGetsTheCodesOfAFreshStart) {
  // The second picture differs everywhere by more than noise: nothing of the
  // first is held, so its codes are those it gets on its own.
  auto first = noisyStill(1), second = noisyStill(2);
  for (RgbRow& row : second->fullColour)
    for (RgbPixel& p : row) p.red = static_cast<uint8_t>(p.red + 128);
  OptimalFrameEncoder going(OptimalSettings{}, true), fresh(OptimalSettings{}, true);
  auto store = std::make_unique<FrameStore>(), expected = std::make_unique<FrameStore>();
  going.encode(*first, kHeight, *store);
  going.encode(*second, kHeight, *store);
  fresh.encode(*second, kHeight, *expected);
  EXPECT_TRUE(store->bytes == expected->bytes);
}

// How far the mean shown level of a flat grey at level 8 misses it: 8 lies
// halfway between the 4-bit steps 0 and 17, so undithered every pixel shows
// one of them.
double missOnFlatGrey(OptimalDither dither) {
  auto flat = std::make_unique<SourceFrame>();
  flat->fullColour.assign(kHeight, RgbRow{});
  for (RgbRow& row : flat->fullColour) row.fill({8, 8, 8});
  OptimalSettings settings;
  settings.dither = dither;
  OptimalFrameEncoder encoder(settings, true);
  auto store = std::make_unique<FrameStore>();
  encoder.encode(*flat, kHeight, *store);
  double sum = 0;
  for (const HamColourRow& row : shownColours(*store))
    for (int x = 8; x < kRowPixels; ++x) sum += 17.0 * (row[x].red + row[x].green + row[x].blue) / 3;
  return std::abs(sum / (kHeight * (kRowPixels - 8)) - 8);
}

TEST(OptimalFrameEncoderTest, DitheringBringsAFlatColoursMeanCloser) {
  const double off = missOnFlatGrey(OptimalDither::kOff);
  EXPECT_GE(off, 7.5);
  // Rows alternate between the two steps.
  EXPECT_LE(missOnFlatGrey(OptimalDither::kRows), 2.5);
  // A checkerboard asks for a change at every pixel, which HAM cannot give
  // for all three components at once; it still helps.
  EXPECT_LT(missOnFlatGrey(OptimalDither::kCheckerboard), off - 2);
}

TEST(OptimalFrameEncoderTest, HowTheRowsAreSplitOverThreadsChangesNothing) {
  // Frames that change and frames that stay (steady pixels), with rows
  // handed out one at a time and, for row dithering, in bands.
  for (const OptimalDither dither : {OptimalDither::kOff, OptimalDither::kRows, OptimalDither::kCheckerboard}) {
    SCOPED_TRACE(static_cast<int>(dither));
    OptimalSettings settings;
    settings.dither = dither;
    auto one = std::make_unique<FrameStore>(), three = std::make_unique<FrameStore>();
    OptimalFrameEncoder single(settings, true, 1), spread(settings, true, 3);
    for (const unsigned seed : {9u, 9u, 10u, 11u}) {
      const auto frame = noisyStill(seed);
      single.encode(*frame, kHeight, *one);
      spread.encode(*frame, kHeight, *three);
      EXPECT_TRUE(one->bytes == three->bytes);
    }
  }
}

}  // namespace
