#include "ham/OptimalFrameEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "ham/Ham6Decoder.h"

struct OptimalFrameEncoder::Band {
  Band(const ErrorWeights& weights, bool vector)
      : encoder(weights, vector ? OptimalRowEncoder::Path::kFastest : OptimalRowEncoder::Path::kReference) {}
  OptimalRowEncoder encoder;
  int firstRow = 0, endRow = 0;
  RgbRow source{}, targets{};
  HamRow codes{};
  HamColourRow shown{};
  std::array<int16_t, kRowPixels> favoured{};
  // The error carried into the next row, per pixel and component, in 8-bit
  // levels (kRows).
  std::array<std::array<int32_t, 3>, kRowPixels> carry{};
};

namespace {

uint8_t clampLevel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

bool steady(const RgbPixel& now, const RgbPixel& before) {
  return std::abs(now.red - before.red) <= kSteadyLevels && std::abs(now.green - before.green) <= kSteadyLevels &&
         std::abs(now.blue - before.blue) <= kSteadyLevels;
}

}  // namespace

OptimalFrameEncoder::OptimalFrameEncoder(const OptimalSettings& settings, bool vector, int threads)
    : settings_(settings), lastSource_(kMaxHeight), lastShown_(kMaxHeight) {
  const int count = threads > 0 ? threads : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  for (int i = 0; i < count; ++i) bands_.push_back(std::make_unique<Band>(settings.weights, vector));
}

OptimalFrameEncoder::~OptimalFrameEncoder() = default;

void OptimalFrameEncoder::encodeBand(Band& band, const SourceFrame& frame, bool favour, FrameStore& store) {
  const bool rows = settings_.dither == OptimalDither::kRows;
  const bool checkerboard = settings_.dither == OptimalDither::kCheckerboard;
  const ErrorWeights& w = settings_.weights;
  const int32_t bonus = (w.red + w.green + w.blue) * kSteadyBonusLevels * kSteadyBonusLevels;
  for (auto& c : band.carry) c = {0, 0, 0};
  for (int y = band.firstRow; y < band.endRow; ++y) {
    if (static_cast<int>(frame.fullColour.size()) > y) {
      band.source = frame.fullColour[y];
    } else {
      rgbTargetsOf(frame.rows[y], band.source);
    }
    for (int x = 0; x < kRowPixels; ++x) {
      const RgbPixel& s = band.source[x];
      int shift = 0;
      if (checkerboard) shift = (x + y) % 2 ? 4 : -4;
      const auto& c = band.carry[x];
      band.targets[x] = {clampLevel(s.red + shift + c[0]), clampLevel(s.green + shift + c[1]),
                         clampLevel(s.blue + shift + c[2])};
      if (favour) band.favoured[x] = steady(s, lastSource_[y][x]) ? lastShown_[y][x] : int16_t{-1};
    }
    band.encoder.encodeRow(band.targets, band.codes, favour ? band.favoured.data() : nullptr, bonus);
    storeRow(band.codes, y, store);
    decodeRow(band.codes, band.shown);
    for (int x = 0; x < kRowPixels; ++x) {
      const HamColour& c = band.shown[x];
      lastShown_[y][x] = static_cast<int16_t>(colourIndex(c));
    }
    lastSource_[y] = band.source;
    if (rows) {
      // What the row missed by, spread into the row below: 0.7 of a 1-2-1
      // blend of the errors above (the row's end stands for its missing
      // neighbour).
      auto error = [&](int x, int component) {
        const RgbPixel& t = band.targets[x];
        const HamColour& c = band.shown[x];
        const int target = component == 0 ? t.red : component == 1 ? t.green : t.blue;
        const int held = component == 0 ? c.red : component == 1 ? c.green : c.blue;
        return target - 17 * held;
      };
      for (int x = 0; x < kRowPixels; ++x)
        for (int component = 0; component < 3; ++component) {
          const int left = error(std::max(x - 1, 0), component),
                    right = error(std::min(x + 1, kRowPixels - 1), component);
          band.carry[x][component] = 7 * (left + 2 * error(x, component) + right) / 40;
        }
    }
  }
}

void OptimalFrameEncoder::encode(const SourceFrame& frame, int height, FrameStore& store) {
  // The frame before is of use only while the picture keeps its height.
  const bool favour = settings_.steady && lastHeight_ == height;
  const int count = static_cast<int>(bands_.size());
  for (int i = 0; i < count; ++i) {
    bands_[i]->firstRow = height * i / count;
    bands_[i]->endRow = height * (i + 1) / count;
  }
  // Bands are independent: each writes only its own rows of the store and
  // of the frame before. A band whose thread cannot be had (the process is
  // out of threads) is encoded here after the first.
  std::vector<std::thread> helpers;
  int started = 1;
  for (; started < count; ++started) {
    try {
      helpers.emplace_back([&, started] { encodeBand(*bands_[started], frame, favour, store); });
    } catch (const std::system_error&) {
      break;
    }
  }
  encodeBand(*bands_[0], frame, favour, store);
  for (int i = started; i < count; ++i) encodeBand(*bands_[i], frame, favour, store);
  for (std::thread& helper : helpers) helper.join();
  lastHeight_ = height;
}
