// The optimal row encoder against a plain search over every state and every
// code: the same least total error, and codes that show it.

#include "ham/OptimalRowEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ham/BaseColourTable.h"
#include "ham/EncoderChoice.h"
#include "ham/Ham6Decoder.h"
#include "ham/VectorTarget.h"

namespace {

// The squared error a display shows, as photographs are measured.
int64_t squaredError(const RgbPixel& t, const HamColour& c) {
  auto miss = [](int target, int value) { return static_cast<int64_t>(target - 17 * value) * (target - 17 * value); };
  return miss(t.red, c.red) + miss(t.green, c.green) + miss(t.blue, c.blue);
}

// A pixel's cost as the encoder counts it, with `favoured` and a bonus in
// weighted squared levels: the favoured colour's cost less the bonus (in
// units), but not below 0.
int64_t countedError(const RgbPixel& t, const HamColour& c, const ErrorWeights& w, int favoured = -1,
                     int64_t bonus = 0) {
  const int32_t scale = costScaleFor(w);
  const int64_t cost = componentCost(t.red, c.red, w.red, scale) + componentCost(t.green, c.green, w.green, scale) +
                       componentCost(t.blue, c.blue, w.blue, scale);
  const int64_t bonusUnits = (bonus + scale / 2) / scale;
  return colourIndex(c) == favoured ? cost - std::min(cost, bonusUnits) : cost;
}

// The least total error by brute force: every one of the 4096 held colours,
// every one of the 64 codes from it, column by column, from the black the
// display holds before the row.
int64_t referenceMinimum(const RgbRow& targets, const ErrorWeights& w, const int16_t* favoured = nullptr,
                         int64_t bonus = 0) {
  auto favouredAt = [&](int x) { return favoured ? favoured[x] : -1; };
  auto index = [](const HamColour& c) { return c.red * 256 + c.green * 16 + c.blue; };
  std::vector<int64_t> best(4096, INT64_MAX), next(4096);
  best[0] = 0;
  std::vector<int64_t> error(4096);
  for (int x = 0; x < kRowPixels; ++x) {
    std::fill(next.begin(), next.end(), INT64_MAX);
    for (int s = 0; s < 4096; ++s) {
      error[s] = countedError(
          targets[x],
          HamColour{static_cast<uint8_t>(s / 256), static_cast<uint8_t>(s / 16 % 16), static_cast<uint8_t>(s % 16)}, w,
          favouredAt(x), bonus);
    }
    for (int s = 0; s < 4096; ++s) {
      if (best[s] == INT64_MAX) continue;
      const HamColour held{static_cast<uint8_t>(s / 256), static_cast<uint8_t>(s / 16 % 16),
                           static_cast<uint8_t>(s % 16)};
      for (int code = 0; code < 64; ++code) {
        const HamColour shown = applyHamCode(held, static_cast<uint8_t>(code));
        const int64_t total = best[s] + error[index(shown)];
        int64_t& slot = next[index(shown)];
        if (total < slot) slot = total;
      }
    }
    best.swap(next);
  }
  return *std::min_element(best.begin(), best.end());
}

std::vector<std::pair<std::string, RgbRow>> rows() {
  std::vector<std::pair<std::string, RgbRow>> cases;
  std::mt19937 random(7);
  RgbRow row;
  for (RgbPixel& p : row)
    p = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  cases.push_back({"random", row});
  row.fill({90, 140, 200});
  cases.push_back({"flat", row});
  for (int x = 0; x < kRowPixels; ++x)
    row[x] = {static_cast<uint8_t>(x * 255 / 319), 128, static_cast<uint8_t>(255 - x * 255 / 319)};
  cases.push_back({"ramps", row});
  for (int x = 0; x < kRowPixels; ++x) row[x] = (x / 20) % 2 ? RgbPixel{250, 30, 40} : RgbPixel{20, 200, 230};
  cases.push_back({"hard edges", row});
  for (int x = 0; x < kRowPixels; ++x) row[x] = (x / 3) % 2 ? RgbPixel{255, 255, 255} : RgbPixel{0, 0, 0};
  cases.push_back({"black and white", row});
  // Bright pure colours from the left edge: no base colour comes near the
  // first, black with its red set to 15 is it.
  for (int x = 0; x < kRowPixels; ++x) row[x] = RgbPixel{255, 0, static_cast<uint8_t>(x < 2 ? 0 : 255)};
  cases.push_back({"red, then magenta", row});
  // Rows of a real picture: ffmpeg's test pattern, as 5:5:5 words.
  const std::vector<uint8_t> picture = readBytes(std::string(AVI2TESSRA_FIXTURES) + "/ffmpeg_video.rgb555");
  for (int y : {10, 50, 90}) {
    SourceRow words;
    std::copy_n(&picture[static_cast<size_t>(y) * kSourceRowBytes], kSourceRowBytes, words.begin());
    rgbTargetsOf(words, row);
    cases.push_back({"picture row " + std::to_string(y), row});
  }
  return cases;
}

TEST(OptimalRowEncoderTest, EveryRowGetsTheLeastErrorThereIsAndItsCodesShowIt) {
  for (const ErrorWeights weights : {ErrorWeights{1, 1, 1}, ErrorWeights{2, 4, 3}}) {
    OptimalRowEncoder encoder(weights);
    for (const auto& [name, targets] : rows()) {
      // Other weights on a few rows: the search over every code is slow.
      if (weights.green != 1 && name != "picture row 50") continue;
      SCOPED_TRACE(name + " weights " + std::to_string(weights.red) + std::to_string(weights.green) +
                   std::to_string(weights.blue));
      HamRow codes{};
      const int64_t total = encoder.encodeRow(targets, codes);
      EXPECT_EQ(total, referenceMinimum(targets, weights));
      // The codes, shown, make exactly that error.
      HamColourRow shown;
      decodeRow(codes, shown);
      int64_t error = 0;
      for (int x = 0; x < kRowPixels; ++x) error += countedError(targets[x], shown[x], weights);
      EXPECT_EQ(error, total);
    }
  }
}

// Colours the frame before showed, one for every other pixel, to be
// favoured.
std::vector<int16_t> someFavoured(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int16_t> favoured(kRowPixels);
  for (int16_t& f : favoured) f = random() % 2 ? static_cast<int16_t>(random() % 4096) : int16_t{-1};
  return favoured;
}

TEST(OptimalRowEncoderTest, AFavouredColourCountsItsBonusLessAndTheRowIsStillExact) {
  const std::vector<int16_t> favoured = someFavoured(3);
  OptimalRowEncoder encoder;
  for (const auto& [name, targets] : rows()) {
    if (name != "random" && name != "picture row 90") continue;
    for (const int32_t bonus : {300, 40000}) {
      SCOPED_TRACE(name + ", bonus " + std::to_string(bonus));
      HamRow codes{};
      const int64_t total = encoder.encodeRow(targets, codes, favoured.data(), bonus);
      EXPECT_EQ(total, referenceMinimum(targets, ErrorWeights{}, favoured.data(), bonus));
      HamColourRow shown;
      decodeRow(codes, shown);
      int64_t error = 0;
      for (int x = 0; x < kRowPixels; ++x) error += countedError(targets[x], shown[x], {}, favoured[x], bonus);
      EXPECT_EQ(error, total);
    }
  }
}

}  // namespace

namespace {

// For the same 8-bit targets, the optimal rows never show more error than
// the greedy choice of avi2tessra (undithered): the frame encoder's two
// paths over a real picture.
TEST(OptimalRowEncoderTest, FramesEncodedOptimallyShowNoMoreErrorThanGreedyOnes) {
  const std::vector<uint8_t> picture = readBytes(std::string(AVI2TESSRA_FIXTURES) + "/ffmpeg_video.rgb555");
  constexpr int kHeight = 96;
  auto frame = std::make_unique<SourceFrame>(kMaxHeight);
  for (int y = 0; y < kHeight; ++y) std::copy_n(&picture[static_cast<size_t>(y) * 640], 640, frame->rows[y].begin());
  auto errorOf = [&](bool optimal) {
    EncoderChoice choice;
    choice.optimal = optimal;
    choice.dithering = false;
    auto store = std::make_unique<FrameStore>();
    makeFrameEncoder(choice, EncoderPath::kReference)->encode(*frame, kHeight, *store);
    int64_t error = 0;
    for (int y = 0; y < kHeight; ++y) {
      HamColourRow shown;
      decodeStoredRow(*store, y, shown);
      RgbRow targets;
      rgbTargetsOf(frame->rows[y], targets);
      for (int x = 0; x < kRowPixels; ++x) error += squaredError(targets[x], shown[x]);
    }
    return error;
  };
  const int64_t greedy = errorOf(false), optimal = errorOf(true);
  EXPECT_LE(optimal, greedy);
  EXPECT_GT(optimal, 0);
}

}  // namespace

namespace {

// Each of `paths` gives the reference path's codes and total, byte for
// byte, with and without weights.
void expectReferenceCodes(const std::vector<VectorTarget>& paths) {
  // The heaviest weights make the largest costs the 16-bit lanes must hold.
  for (const ErrorWeights weights : {ErrorWeights{1, 1, 1}, ErrorWeights{2, 4, 3}, ErrorWeights{8, 1, 8}}) {
    OptimalRowEncoder reference(weights, EncoderPath::kReference);
    for (const auto& [name, targets] : rows()) {
      for (const std::vector<int16_t>& favoured : {std::vector<int16_t>(), someFavoured(5)}) {
        const int16_t* favour = favoured.empty() ? nullptr : favoured.data();
        HamRow expected{};
        const int64_t expectedTotal = reference.encodeRow(targets, expected, favour, 500);
        for (const VectorTarget& path : paths) {
          SCOPED_TRACE(name + " on " + path.name + (favour ? ", favoured" : ""));
          forceVectorTarget(path.id);
          OptimalRowEncoder encoder(weights);
          HamRow codes{};
          const int64_t total = encoder.encodeRow(targets, codes, favour, 500);
          forceVectorTarget(0);
          EXPECT_EQ(total, expectedTotal);
          EXPECT_EQ(codes, expected);
        }
      }
    }
  }
}

// Every vector path the processor runs.
TEST(OptimalRowEncoderTest, EveryVectorPathGivesTheReferenceCodes) {
  const std::vector<VectorTarget> paths = availableVectorTargets();
  if (paths.empty()) GTEST_SKIP() << "no vector unit";
  expectReferenceCodes(paths);
}

// The wide sweep has a kernel of its own, which only a processor with
// 512-bit vectors runs: elsewhere the test says so instead of passing.
TEST(OptimalRowEncoderTest, TheWideSweepGivesTheReferenceCodes) {
  std::vector<VectorTarget> wide;
  for (const VectorTarget& path : availableVectorTargets()) {
    if (path.wide) wide.push_back(path);
  }
  if (wide.empty()) GTEST_SKIP() << "this processor has no 512-bit vectors: the wide sweep was not run";
  expectReferenceCodes(wide);
}

}  // namespace
