// Speed of the hot path: encoding rows to HAM6 codes and packing them into
// bitplanes. Rates are in pixels per second ("items_per_second").

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ham/Ham6LineEncoder.h"
#include "ham/PlaneInterleaver.h"

namespace {

enum RowKind { kRandom, kGradient, kBlackWhiteRuns, kRowKinds };
const char* const kRowKindNames[] = {"random", "gradient", "black-white runs"};

// 64 rows of one kind, so that a benchmark does not replay one row.
std::vector<SourceRow> makeRows(RowKind kind) {
  std::mt19937 random(7);
  std::vector<SourceRow> rows(64);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int x = 0; x < kRowPixels; ++x) {
      uint16_t word = 0;
      switch (kind) {
        case kRandom: word = static_cast<uint16_t>(random()); break;
        case kGradient: {
          int v = (x * 32 / kRowPixels + static_cast<int>(r)) & 31;
          word = static_cast<uint16_t>((v << 10) | (((31 - v) & 31) << 5) | ((v + 8) & 31));
          break;
        }
        default: word = ((x / (4 + r % 13)) & 1) ? 0x7FFF : 0x0000; break;
      }
      rows[r][2 * x] = static_cast<uint8_t>(word);
      rows[r][2 * x + 1] = static_cast<uint8_t>(word >> 8);
    }
  }
  return rows;
}

std::vector<HamRow> encodeAll(const std::vector<SourceRow>& rows) {
  Ham6LineEncoder encoder;
  std::vector<HamRow> codes;
  for (size_t i = 0; i < rows.size(); ++i)
    codes.push_back(encoder.encodeRow(rows[i], static_cast<int16_t>(i), true, [](int, int, uint32_t) {}));
  return codes;
}

void BM_EncodeRow(benchmark::State& state) {
  const auto rows = makeRows(static_cast<RowKind>(state.range(0)));
  const bool dithering = state.range(1) != 0;
  Ham6LineEncoder encoder;
  uint32_t last = 0;
  size_t i = 0;
  for (auto _ : state) {
    const HamRow& codes = encoder.encodeRow(rows[i % rows.size()], static_cast<int16_t>(i % kMaxHeight),
                                            dithering, [&](int, int, uint32_t c) { last = c; });
    benchmark::DoNotOptimize(codes.data());
    ++i;
  }
  benchmark::DoNotOptimize(last);
  state.SetItemsProcessed(state.iterations() * kRowPixels);
  state.SetLabel(std::string(kRowKindNames[state.range(0)]) + (dithering ? ", dithering" : ""));
}
BENCHMARK(BM_EncodeRow)->ArgsProduct({{kRandom, kGradient, kBlackWhiteRuns}, {0, 1}});

void BM_StoreRow(benchmark::State& state) {
  const auto codes = encodeAll(makeRows(static_cast<RowKind>(state.range(0))));
  FrameStore store;
  size_t i = 0;
  for (auto _ : state) {
    storeRow(codes[i % codes.size()], static_cast<int>(i % kMaxHeight), store);
    benchmark::ClobberMemory();
    ++i;
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
  state.SetLabel(kRowKindNames[state.range(0)]);
}
BENCHMARK(BM_StoreRow)->DenseRange(kRandom, kBlackWhiteRuns);

// A whole 200-row frame as the converter does it: encode each row bottom up,
// report every pixel to a sink that keeps it in a 320 by 240 picture, pack.
void BM_WholeFrame(benchmark::State& state) {
  const auto rows = makeRows(static_cast<RowKind>(state.range(0)));
  const bool dithering = state.range(1) != 0;
  constexpr int kHeight = 200;
  Ham6LineEncoder encoder;
  FrameStore store;
  std::vector<uint32_t> picture(320 * 240);
  uint32_t* pixels = picture.data();
  auto sink = [pixels](int x, int y, uint32_t colour) { pixels[y * 320 + x] = colour; };
  for (auto _ : state) {
    for (int y = kHeight - 1; y >= 0; --y) {
      storeRow(encoder.encodeRow(rows[y % rows.size()], static_cast<int16_t>(y), dithering, sink), y, store);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels * kHeight);
  state.SetLabel(std::string(kRowKindNames[state.range(0)]) + (dithering ? ", dithering" : ""));
}
BENCHMARK(BM_WholeFrame)->ArgsProduct({{kRandom, kGradient, kBlackWhiteRuns}, {0, 1}});

}  // namespace
