// The perceptual error and its row encoder: the error against luma and
// colour differences worked out by hand, the encoder against a plain search
// over every state and every code, and every vector path against the plain
// sweep, table for table.

#include "ham/PerceptualRowEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ham/EncoderChoice.h"
#include "ham/Ham6Decoder.h"
#include "ham/PerceptualError.h"
#include "ham/VectorTarget.h"

namespace {

HamColour colourOf(int s) {
  return {static_cast<uint8_t>(s >> 8), static_cast<uint8_t>((s >> 4) & 15), static_cast<uint8_t>(s & 15)};
}
int indexOf(const HamColour& c) { return c.red * 256 + c.green * 16 + c.blue; }

TEST(PerceptualErrorTest, BrightnessCountsFullyAndColourHalf) {
  // Misses worked out from BT.601's luma and colour differences.
  struct Case {
    RgbPixel target;
    HamColour shown;
    double squaredLevels;
  };
  const double y = 0.114 * 17, pb = (17 - y) / 1.772, pr = -y / 1.402;
  const Case cases[] = {
      {{100, 100, 100}, {6, 6, 6}, 4.0},                       // grey 2 levels too bright: luma alone
      {{0, 0, 0}, {15, 15, 15}, 255.0 * 255.0},                // black shown white
      {{0, 0, 0}, {0, 0, 1}, y * y + 0.5 * (pb * pb + pr * pr)},  // a step of blue
      {{17, 17, 17}, {1, 1, 1}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(perceptualSquaredError(c.target, c.shown), c.squaredLevels, 1e-6);
  }
  // A miss of colour alone (red up, green down by as much luma) counts less
  // than the same size of miss in brightness.
  const double colourOnly = perceptualSquaredError({128, 128, 128}, {9, 7, 8});  // +25, -9, +8 of 128
  const double brightness = perceptualSquaredError({128, 128, 128}, {9, 9, 9});   // +25 each
  EXPECT_LT(colourOnly, brightness / 3);
}

TEST(PerceptualErrorTest, EveryColourCostsItsErrorInUnitsWithinTheRounding) {
  std::mt19937 random(11);
  std::vector<RgbPixel> targets = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {8, 250, 130}};
  for (int i = 0; i < 40; ++i) {
    targets.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
  }
  for (const RgbPixel& t : targets) {
    PerceptualTerms terms;
    perceptualTermsOf(t, terms);
    for (int s = 0; s < 4096; ++s) {
      const double units = perceptualSquaredError(t, colourOf(s)) / kCostUnit;
      const int32_t cost = perceptualCost(terms, s);
      ASSERT_GE(cost, 0);
      ASSERT_LE(cost, kMostPixelCost);
      if (units < kMostPixelCost - 5) {
        // The form's coefficients are rounded to 1/16384 as well.
        ASSERT_GE(cost, units - 0.5 - units * 1e-4) << s;
        ASSERT_LE(cost, units + 4.5 + units * 1e-4) << s;
      } else {
        ASSERT_GE(cost, kMostPixelCost - 5) << s;
      }
    }
  }
}

// The least total by brute force: every one of the 4096 held colours, every
// one of the 64 codes from it, column by column, from the black the display
// holds before the row.
int64_t referenceMinimum(const RgbRow& targets, const int16_t* favoured = nullptr, int32_t bonus = 0) {
  const int32_t bonusUnits = (bonus + kCostUnit / 2) / kCostUnit;
  std::vector<int64_t> best(4096, INT64_MAX), next(4096), error(4096);
  best[0] = 0;
  for (int x = 0; x < kRowPixels; ++x) {
    PerceptualTerms terms;
    perceptualTermsOf(targets[x], terms);
    for (int s = 0; s < 4096; ++s) {
      error[s] = perceptualCost(terms, s);
      if (favoured && favoured[x] == s) error[s] -= std::min<int64_t>(error[s], bonusUnits);
    }
    std::fill(next.begin(), next.end(), INT64_MAX);
    for (int s = 0; s < 4096; ++s) {
      if (best[s] == INT64_MAX) continue;
      for (int code = 0; code < 64; ++code) {
        const int shown = indexOf(applyHamCode(colourOf(s), static_cast<uint8_t>(code)));
        next[shown] = std::min(next[shown], best[s] + error[shown]);
      }
    }
    best.swap(next);
  }
  return *std::min_element(best.begin(), best.end());
}

// What `codes` cost, shown, as the encoder counts it.
int64_t costOfCodes(const RgbRow& targets, const HamRow& codes, const int16_t* favoured = nullptr,
                    int32_t bonus = 0) {
  HamColourRow shown;
  decodeRow(codes, shown);
  int64_t total = 0;
  for (int x = 0; x < kRowPixels; ++x) {
    PerceptualTerms terms;
    perceptualTermsOf(targets[x], terms);
    const int s = indexOf(shown[x]);
    int64_t cost = perceptualCost(terms, s);
    if (favoured && favoured[x] == s) cost -= std::min<int64_t>(cost, (bonus + kCostUnit / 2) / kCostUnit);
    total += cost;
  }
  return total;
}

std::vector<std::pair<std::string, RgbRow>> rows() {
  std::vector<std::pair<std::string, RgbRow>> cases;
  std::mt19937 random(5);
  RgbRow row;
  for (RgbPixel& p : row)
    p = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  cases.push_back({"random", row});
  for (int x = 0; x < kRowPixels; ++x)
    row[x] = {static_cast<uint8_t>(x * 255 / 319), 128, static_cast<uint8_t>(255 - x * 255 / 319)};
  cases.push_back({"ramps", row});
  for (int x = 0; x < kRowPixels; ++x) row[x] = (x / 7) % 2 ? RgbPixel{250, 230, 40} : RgbPixel{20, 30, 160};
  cases.push_back({"yellow on blue", row});
  // Every pixel the opposite of the one before: costs at their greatest,
  // counted at kMostPixelCost, and entries at the clamp.
  for (int x = 0; x < kRowPixels; ++x) row[x] = x % 2 ? RgbPixel{255, 255, 255} : RgbPixel{0, 0, 0};
  cases.push_back({"black and white", row});
  for (int x = 0; x < kRowPixels; ++x) {
    row[x] = x % 5 < 2 ? RgbPixel{255, 0, 255} : x % 5 < 4 ? RgbPixel{0, 255, 0} : RgbPixel{255, 255, 0};
  }
  cases.push_back({"magenta, green, yellow", row});
  for (int x = 0; x < kRowPixels; ++x) row[x] = RgbPixel{255, 0, static_cast<uint8_t>(x < 2 ? 0 : 255)};
  cases.push_back({"red, then magenta", row});
  return cases;
}

TEST(PerceptualRowEncoderTest, EveryRowGetsTheLeastErrorThereIsAndItsCodesShowIt) {
  PerceptualRowEncoder encoder(EncoderPath::kReference);
  for (const auto& [name, targets] : rows()) {
    SCOPED_TRACE(name);
    HamRow codes{};
    const int64_t total = encoder.encodeRow(targets, codes);
    EXPECT_EQ(total, referenceMinimum(targets));
    EXPECT_EQ(costOfCodes(targets, codes), total);
  }
}

std::vector<int16_t> someFavoured(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int16_t> favoured(kRowPixels);
  for (int16_t& f : favoured) f = random() % 2 ? static_cast<int16_t>(random() % 4096) : int16_t{-1};
  return favoured;
}

TEST(PerceptualRowEncoderTest, AFavouredColourCountsItsBonusLessAndTheRowIsStillExact) {
  const std::vector<int16_t> favoured = someFavoured(3);
  PerceptualRowEncoder encoder(EncoderPath::kReference);
  const auto cases = rows();
  for (const int32_t bonus : {200, 40000}) {
    const RgbRow& targets = cases[0].second;
    SCOPED_TRACE(bonus);
    HamRow codes{};
    const int64_t total = encoder.encodeRow(targets, codes, favoured.data(), bonus);
    EXPECT_EQ(total, referenceMinimum(targets, favoured.data(), bonus));
    EXPECT_EQ(costOfCodes(targets, codes, favoured.data(), bonus), total);
  }
}

// The columns of a row swept plain, and on the current vector path.
std::vector<PerceptualColumn> sweptColumns(const RgbRow& targets, const int16_t* favoured, bool vector) {
  std::vector<PerceptualColumn> columns(kRowPixels);
  for (int x = 0; x < kRowPixels; ++x) {
    perceptualTermsOf(targets[x], columns[x].terms);
    if (favoured && favoured[x] >= 0) {
      columns[x].favoured = favoured[x];
      columns[x].favourBonus = std::min(300, perceptualCost(columns[x].terms, favoured[x]));
    }
  }
  startPerceptualRow(columns[0]);
  if (vector) {
    sweepPerceptualColumnsWithVectors(columns.data(), kRowPixels);
  } else {
    for (int x = 1; x < kRowPixels; ++x) sweepPerceptualColumn(columns[x - 1], columns[x]);
  }
  return columns;
}

void expectReferenceTablesAndCodes(const std::vector<VectorTarget>& paths) {
  PerceptualRowEncoder reference(EncoderPath::kReference);
  for (const auto& [name, targets] : rows()) {
    for (const std::vector<int16_t>& favoured : {std::vector<int16_t>(), someFavoured(9)}) {
      const int16_t* favour = favoured.empty() ? nullptr : favoured.data();
      const std::vector<PerceptualColumn> expected = sweptColumns(targets, favour, false);
      HamRow expectedCodes{};
      const int64_t expectedTotal = reference.encodeRow(targets, expectedCodes, favour, 500);
      for (const VectorTarget& path : paths) {
        SCOPED_TRACE(name + " on " + path.name + (favour ? ", favoured" : ""));
        forceVectorTarget(path.id);
        const std::vector<PerceptualColumn> swept = sweptColumns(targets, favour, true);
        PerceptualRowEncoder encoder(EncoderPath::kFastest);
        HamRow codes{};
        const int64_t total = encoder.encodeRow(targets, codes, favour, 500);
        forceVectorTarget(0);
        int differing = 0;
        for (int x = 0; x < kRowPixels; ++x) {
          differing += swept[x].best != expected[x].best || swept[x].bestRedGreen != expected[x].bestRedGreen || swept[x].freeRed != expected[x].freeRed ||
                       swept[x].freeGreen != expected[x].freeGreen || swept[x].freeBlue != expected[x].freeBlue;
        }
        EXPECT_EQ(differing, 0) << "columns whose tables differ";
        EXPECT_EQ(total, expectedTotal);
        EXPECT_EQ(codes, expectedCodes);
      }
    }
  }
}

TEST(PerceptualRowEncoderTest, EveryVectorPathGivesTheReferenceTablesAndCodes) {
  const std::vector<VectorTarget> paths = availableVectorTargets();
  if (paths.empty()) GTEST_SKIP() << "no vector unit";
  expectReferenceTablesAndCodes(paths);
}

TEST(PerceptualRowEncoderTest, TheWideSweepGivesTheReferenceTablesAndCodes) {
  std::vector<VectorTarget> wide;
  for (const VectorTarget& path : availableVectorTargets()) {
    if (path.wide) wide.push_back(path);
  }
  if (wide.empty()) GTEST_SKIP() << "this processor has no 512-bit vectors: the wide sweep was not run";
  expectReferenceTablesAndCodes(wide);
}

}  // namespace

namespace {

// Each error's frames, undithered, are the least of their own error: over a
// real picture, the perceptual encoder's rows show no more perceptual error
// than the rgb encoder's and the rgb encoder's no more squared error than the
// perceptual encoder's, and not the same codes.
TEST(PerceptualRowEncoderTest, EachErrorsFramesAreTheLeastOfTheirOwnError) {
  const std::vector<uint8_t> picture = readBytes(std::string(AVI2TESSRA_FIXTURES) + "/ffmpeg_video.rgb555");
  constexpr int kHeight = 64;
  auto frame = std::make_unique<SourceFrame>(kMaxHeight);
  for (int y = 0; y < kHeight; ++y) std::copy_n(&picture[static_cast<size_t>(y) * 640], 640, frame->rows[y].begin());
  struct Errors {
    int64_t perceptual = 0, squared = 0;
  };
  auto errorsOf = [&](OptimalError error) {
    EncoderChoice choice;
    choice.optimal = true;
    choice.settings.dither = OptimalDither::kOff;
    choice.settings.error = error;
    auto store = std::make_unique<FrameStore>();
    makeFrameEncoder(choice)->encode(*frame, kHeight, *store);
    Errors errors;
    for (int y = 0; y < kHeight; ++y) {
      HamColourRow shown;
      decodeStoredRow(*store, y, shown);
      RgbRow targets;
      rgbTargetsOf(frame->rows[y], targets);
      for (int x = 0; x < kRowPixels; ++x) {
        PerceptualTerms terms;
        perceptualTermsOf(targets[x], terms);
        errors.perceptual += perceptualCost(terms, indexOf(shown[x]));
        for (const auto& [t, v] : {std::pair{targets[x].red, shown[x].red}, std::pair{targets[x].green, shown[x].green},
                                  std::pair{targets[x].blue, shown[x].blue}}) {
          errors.squared += componentCost(t, v, 1, costScaleFor({}));
        }
      }
    }
    return errors;
  };
  const Errors perceptual = errorsOf(OptimalError::kPerceptual), rgb = errorsOf(OptimalError::kRgb);
  EXPECT_LT(perceptual.perceptual, rgb.perceptual);
  EXPECT_LT(rgb.squared, perceptual.squared);
}

}  // namespace
