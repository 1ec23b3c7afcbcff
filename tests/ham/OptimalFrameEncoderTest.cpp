// Whole frames through the optimal encoder: still pictures that stay still,
// dithering that brings a flat colour's mean closer and breaks bands without
// costing detail, and bytes that do not depend on how the rows are split
// over threads.

#include "ham/OptimalFrameEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BlockMiss.h"
#include "ham/Ham6Decoder.h"

namespace {

constexpr int kHeight = 64;

// The colours each pixel of a stored frame of `height` rows shows.
std::vector<HamColourRow> shownColours(const FrameStore& store, int height = kHeight) {
  std::vector<HamColourRow> shown(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) decodeStoredRow(store, y, shown[y]);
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

// How the shown picture changes from each frame to the next over `frames`
// frames of the noisy still: the pixels that change their colour, and the
// mean change of a component in 8-bit levels.
struct Flicker {
  int changes = 0;
  double meanChange = 0;
};

Flicker flickerOverNoisyStill(const OptimalSettings& settings, int frames) {
  OptimalFrameEncoder encoder(settings, EncoderPath::kFastest);
  auto store = std::make_unique<FrameStore>();
  std::vector<HamColourRow> before;
  Flicker flicker;
  int64_t change = 0;
  for (int f = 0; f < frames; ++f) {
    encoder.encode(*noisyStill(f + 1), kHeight, *store);
    const std::vector<HamColourRow> shown = shownColours(*store);
    if (!before.empty())
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kRowPixels; ++x) {
          const HamColour &a = shown[y][x], &b = before[y][x];
          flicker.changes += !(a == b);
          change += 17 * (std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue));
        }
    before = shown;
  }
  flicker.meanChange = static_cast<double>(change) / (3.0 * (frames - 1) * kHeight * kRowPixels);
  return flicker;
}

// The dithering and steadiness hold under either error.
constexpr OptimalError kErrors[] = {OptimalError::kRgb, OptimalError::kPerceptual};
const char* nameOf(OptimalError error) { return error == OptimalError::kRgb ? "rgb" : "perceptual"; }

TEST(OptimalFrameEncoderTest, AutoDitheringFlickersLittleMoreThanNone) {
  // The error carried from row to row would follow the noise; where the
  // source stays, the targets stay instead. This still is smooth all over,
  // so every pixel carries error.
  for (const OptimalError error : kErrors) {
    SCOPED_TRACE(nameOf(error));
    OptimalSettings off, rows, automatic;
    off.error = rows.error = automatic.error = error;
    off.dither = OptimalDither::kOff;
    rows.dither = OptimalDither::kRows;
    automatic.dither = OptimalDither::kAuto;
    const double changeOff = flickerOverNoisyStill(off, 6).meanChange;
    const double changeAuto = flickerOverNoisyStill(automatic, 6).meanChange;
    const double changeRows = flickerOverNoisyStill(rows, 6).meanChange;
    EXPECT_LT(changeAuto, 1.3 * changeOff) << changeAuto << " against " << changeOff << " undithered";
    EXPECT_LT(changeAuto, 0.8 * changeRows) << changeAuto << " against " << changeRows << " with rows";
  }
}

TEST(OptimalFrameEncoderTest, AStillPictureWithNoiseKeepsItsColoursFromFrameToFrame) {
  for (const OptimalError error : kErrors) {
    SCOPED_TRACE(nameOf(error));
    OptimalSettings flickering, steady;
    flickering.error = steady.error = error;
    flickering.steady = false;
    const int without = flickerOverNoisyStill(flickering, 4).changes;
    const int with = flickerOverNoisyStill(steady, 4).changes;
    // The noise alone moves many pixels between equally good codes.
    EXPECT_GT(without, 3 * kRowPixels * kHeight / 20);
    EXPECT_LT(with * 10, without);
  }
}

// The squared error of the colours `shown` against their source.
int64_t shownError(const SourceFrame& frame, const std::vector<HamColourRow>& shown) {
  int64_t error = 0;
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
  for (const OptimalError error : kErrors) {
    SCOPED_TRACE(nameOf(error));
    OptimalSettings settings;
    settings.error = error;
    OptimalFrameEncoder going(settings, EncoderPath::kFastest), fresh(settings, EncoderPath::kFastest);
    auto store = std::make_unique<FrameStore>(), expected = std::make_unique<FrameStore>();
    for (int f = 0; f < 40; ++f) going.encode(*frameAt(f), kHeight, *store);
    const auto last = frameAt(39);
    fresh.encode(*last, kHeight, *expected);
    const int64_t followed = shownError(*last, shownColours(*store)), best = shownError(*last, shownColours(*expected));
    // (Held from the frame before alone, it came to 1.35 times as much.)
    EXPECT_LT(followed * 20, best * 23) << followed << " against " << best << " fresh";
  }
}

TEST(OptimalFrameEncoderTest, APictureThatChangesGetsTheCodesOfAFreshStart) {
  // The second picture differs everywhere by more than noise: nothing of the
  // first is held, so its codes are those it gets on its own.
  auto first = noisyStill(1), second = noisyStill(2);
  for (RgbRow& row : second->fullColour)
    for (RgbPixel& p : row) p.red = static_cast<uint8_t>(p.red + 128);
  OptimalFrameEncoder going(OptimalSettings{}, EncoderPath::kFastest), fresh(OptimalSettings{}, EncoderPath::kFastest);
  auto store = std::make_unique<FrameStore>(), expected = std::make_unique<FrameStore>();
  going.encode(*first, kHeight, *store);
  going.encode(*second, kHeight, *store);
  fresh.encode(*second, kHeight, *expected);
  EXPECT_TRUE(store->bytes == expected->bytes);
}

// How far the mean shown level of a flat grey at level 8 misses it: 8 lies
// halfway between the 4-bit steps 0 and 17, so undithered every pixel shows
// one of them.
double missOnFlatGrey(OptimalDither dither, OptimalError error) {
  auto flat = std::make_unique<SourceFrame>();
  flat->fullColour.assign(kHeight, RgbRow{});
  for (RgbRow& row : flat->fullColour) row.fill({8, 8, 8});
  OptimalSettings settings;
  settings.error = error;
  settings.dither = dither;
  OptimalFrameEncoder encoder(settings, EncoderPath::kFastest);
  auto store = std::make_unique<FrameStore>();
  encoder.encode(*flat, kHeight, *store);
  double sum = 0;
  for (const HamColourRow& row : shownColours(*store))
    for (int x = 8; x < kRowPixels; ++x) sum += 17.0 * (row[x].red + row[x].green + row[x].blue) / 3;
  return std::abs(sum / (kHeight * (kRowPixels - 8)) - 8);
}

TEST(OptimalFrameEncoderTest, DitheringBringsAFlatColoursMeanCloser) {
  const double off = missOnFlatGrey(OptimalDither::kOff, OptimalError::kRgb);
  EXPECT_GE(off, 7.5);
  // A checkerboard asks for a change at every pixel, which HAM cannot give
  // for all three components at once; it still helps.
  EXPECT_LT(missOnFlatGrey(OptimalDither::kCheckerboard, OptimalError::kRgb), off - 2);
  // Rows alternate between the two steps. (Under the perceptual error even
  // undithered pixels mix components of both steps, a brightness nearer the
  // grey at a cost in colour the error counts half.)
  for (const OptimalError error : kErrors) {
    SCOPED_TRACE(nameOf(error));
    EXPECT_LE(missOnFlatGrey(OptimalDither::kRows, error), 2.5);
    EXPECT_LE(missOnFlatGrey(OptimalDither::kAuto, error), 2.5);
    EXPECT_LT(missOnFlatGrey(OptimalDither::kAuto, error), missOnFlatGrey(OptimalDither::kOff, error));
  }
}

// A frame of `picture` (x, y -> pixel), `height` rows high.
template <typename Picture>
std::unique_ptr<SourceFrame> frameOf(Picture picture, int height = kHeight) {
  auto frame = std::make_unique<SourceFrame>();
  frame->fullColour.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kRowPixels; ++x) frame->fullColour[y][x] = picture(x, y);
  return frame;
}

// The colours `frame` shows through the encoder with `dither` (and
// `weights`, or the dithering's own).
std::vector<HamColourRow> shownWith(OptimalDither dither, const SourceFrame& frame,
                                    std::optional<ErrorWeights> weights = std::nullopt,
                                    OptimalError error = OptimalError::kRgb) {
  OptimalSettings settings;
  settings.error = error;
  settings.dither = dither;
  settings.weights = weights;
  OptimalFrameEncoder encoder(settings, EncoderPath::kFastest);
  auto store = std::make_unique<FrameStore>();
  const int height = static_cast<int>(frame.fullColour.size());
  encoder.encode(frame, height, *store);
  return shownColours(*store, height);
}

// How banded `shown` looks against `source` (BlockMiss.h).
double blockMissOf(const SourceFrame& source, const std::vector<HamColourRow>& shown) {
  return blockMiss(kRowPixels, kHeight, [&](int x, int y, int c) {
    const RgbPixel& s = source.fullColour[y][x];
    const HamColour& h = shown[y][x];
    return c == 0   ? displayChannel(h.red) - s.red
           : c == 1 ? displayChannel(h.green) - s.green
                    : displayChannel(h.blue) - s.blue;
  });
}

TEST(OptimalFrameEncoderTest, AutoDitheringBreaksBandsAndAddsLittleErrorToDetail) {
  // A sky: levels that change by a 4-bit step over many rows, which without
  // dithering show as flat bands each a step off at its edges.
  const auto sky = frameOf([](int x, int y) {
    return RgbPixel{static_cast<uint8_t>(230 - y), static_cast<uint8_t>(120 + y / 2 + x / 40),
                    static_cast<uint8_t>(90 + y)};
  });
  for (const OptimalError error : kErrors) {
    SCOPED_TRACE(nameOf(error));
    const double bandsOff = blockMissOf(*sky, shownWith(OptimalDither::kOff, *sky, std::nullopt, error));
    const double bandsAuto = blockMissOf(*sky, shownWith(OptimalDither::kAuto, *sky, std::nullopt, error));
    EXPECT_LT(bandsAuto * 2, bandsOff) << bandsAuto << " against " << bandsOff;
  }
  // Texture: fine detail of its own, where the error a dither adds shows as
  // texture. Carrying every row's error costs much more there.
  const auto texture = frameOf([](int x, int y) {
    const unsigned h = (x * 2654435761u) ^ (y * 40503u);
    return RgbPixel{static_cast<uint8_t>(60 + h % 97), static_cast<uint8_t>(80 + (h >> 8) % 113),
                    static_cast<uint8_t>(40 + (h >> 16) % 89)};
  });
  // (Auto against no dithering with the same weights: what the dither adds.)
  const int64_t errorOff = shownError(*texture, shownWith(OptimalDither::kOff, *texture));
  const int64_t errorOffWeighted = shownError(*texture, shownWith(OptimalDither::kOff, *texture, kPerceptualWeights));
  const int64_t errorAuto = shownError(*texture, shownWith(OptimalDither::kAuto, *texture));
  const int64_t errorRows = shownError(*texture, shownWith(OptimalDither::kRows, *texture));
  EXPECT_LT(errorAuto * 100, errorOffWeighted * 103) << errorAuto << " against " << errorOffWeighted << " undithered";
  EXPECT_GT(errorRows * 100, errorOff * 106) << errorRows << " against " << errorOff << " undithered";
}

// The most rows in a row of `rows` that are each the same as the one before.
template <typename Row>
int longestRunOfEqualRows(const std::vector<Row>& rows) {
  int longest = 1, run = 1;
  for (size_t y = 1; y < rows.size(); ++y) {
    run = rows[y] == rows[y - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// How many of `shown`'s rows are one colour across (past the first pixels,
// which change from the black a row starts from).
int flatRows(const std::vector<HamColourRow>& shown) {
  int flat = 0;
  for (const HamColourRow& row : shown)
    flat += std::all_of(row.begin() + 4, row.end(), [&](auto& c) { return c == row[4]; });
  return flat;
}

TEST(OptimalFrameEncoderTest, AutoDitheringShowsNoStripesOnAGradient) {
  // Gradients gentle enough that many rows lie within a step of one 4-bit
  // level. A carry from above alone makes a vertical one rows of one flat
  // colour each, a step apart: stripes across the picture. Nor may rows
  // stand the same for longer than the source's own do.
  const struct {
    const char* name;
    RgbPixel (*pixel)(int x, int y);
  } cases[] = {
      {"vertical",
       [](int, int y) {
         return RgbPixel{uint8_t(40 + y / 2), uint8_t(100 + y / 3), uint8_t(210)};
       }},
      {"horizontal",
       [](int x, int) {
         return RgbPixel{uint8_t(40 + x / 4), uint8_t(90), uint8_t(160 - x / 5)};
       }},
      {"diagonal",
       [](int x, int y) {
         return RgbPixel{uint8_t(100 + (x + 2 * y) / 6), uint8_t(70), uint8_t(40)};
       }},
      {"radial",
       [](int x, int y) {
         const int r = static_cast<int>(std::hypot(x - 160, y - 108));
         return RgbPixel{uint8_t(230 - r / 3), uint8_t(150 - r / 5), uint8_t(120)};
       }},
  };
  for (const OptimalError error : kErrors)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + nameOf(error));
      const auto gradient = frameOf(c.pixel, kMaxHeight);
      const std::vector<HamColourRow> shown = shownWith(OptimalDither::kAuto, *gradient, std::nullopt, error);
      EXPECT_LE(longestRunOfEqualRows(shown), longestRunOfEqualRows(gradient->fullColour));
      EXPECT_LE(flatRows(shown), kMaxHeight / 10);
    }
  // Undithered, under the rgb error the vertical one is all flat rows, in
  // bands.
  const auto vertical = frameOf(cases[0].pixel, kMaxHeight);
  EXPECT_EQ(flatRows(shownWith(OptimalDither::kOff, *vertical)), kMaxHeight);
  EXPECT_GT(longestRunOfEqualRows(shownWith(OptimalDither::kOff, *vertical)), 8);
}

// FNV-1a of a frame's bytes.
uint64_t hashOf(const FrameStore& store) {
  uint64_t hash = 14695981039346656037ull;
  for (const uint8_t byte : store.bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

TEST(OptimalFrameEncoderTest, TheOlderDitheringsKeepTheirBytes) {
  // Files made with --dither off, rows and checkerboard before auto became
  // the default, under the rgb error, are made again byte for byte: three
  // frames of the noisy still, the later ones with steady pixels.
  struct Case {
    OptimalDither dither;
    uint64_t hash;
  };
  const Case cases[] = {
      {OptimalDither::kOff, 0x9a65ffe4c83e323aull},
      {OptimalDither::kRows, 0x5d039b220b5ebc05ull},
      {OptimalDither::kCheckerboard, 0xdeeb1c619558b48bull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.dither));
    OptimalSettings settings;
    settings.error = OptimalError::kRgb;
    settings.dither = c.dither;
    OptimalFrameEncoder encoder(settings, EncoderPath::kFastest);
    auto store = std::make_unique<FrameStore>();
    uint64_t hash = 0;
    for (const unsigned seed : {3u, 4u, 5u}) {
      encoder.encode(*noisyStill(seed), kHeight, *store);
      hash = hash * 31 + hashOf(*store);
    }
    EXPECT_EQ(hash, c.hash);
  }
}

TEST(OptimalFrameEncoderTest, HowTheRowsAreSplitOverThreadsChangesNothing) {
  // Frames that change and frames that stay (steady pixels), with rows
  // handed out one at a time and, for row dithering, in bands, on each
  // count of threads up to more than the encoder chooses for itself (0).
  for (const OptimalDither dither :
       {OptimalDither::kOff, OptimalDither::kRows, OptimalDither::kCheckerboard, OptimalDither::kAuto}) {
    OptimalSettings settings;
    settings.dither = dither;
    OptimalFrameEncoder single(settings, EncoderPath::kFastest, 1);
    std::vector<FrameStore> alone;
    const unsigned seeds[] = {9u, 9u, 10u, 11u};
    for (const unsigned seed : seeds) {
      auto store = std::make_unique<FrameStore>();
      single.encode(*noisyStill(seed), kHeight, *store);
      alone.push_back(*store);
    }
    for (const int threads : {2, 3, 4, 5, 6, 7, 8, 9, 0}) {
      SCOPED_TRACE(testing::Message() << "dither " << static_cast<int>(dither) << ", threads " << threads);
      OptimalFrameEncoder spread(settings, EncoderPath::kFastest, threads);
      auto store = std::make_unique<FrameStore>();
      for (size_t i = 0; i < alone.size(); ++i) {
        spread.encode(*noisyStill(seeds[i]), kHeight, *store);
        EXPECT_TRUE(store->bytes == alone[i].bytes) << "frame " << i;
      }
    }
  }
}

}  // namespace
