/*
 * Checks where the planar row store puts the bits of each 6-bit code, and that storing a row
 * touches no other row. A row is 240 bytes, six planes of 40: bit p of pixel x's code belongs in
 * byte 40 * p + x / 8, with the leftmost pixel in the top bit. Code 32 at pixel 319 is bit 5, so
 * it lands in byte 5 * 40 + 39 = 239 as value 1.
 */
#include "ham/PlaneInterleaver.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(PlaneInterleaverTest, CodesLandOnTheirPlaneBits) {
  const struct {
    const char* name;
    std::map<int, uint8_t> codes;  // pixel -> code; all others 0
    uint8_t fill;                  // code of every other pixel
    std::map<int, uint8_t> bytes;  // row byte -> value; all others `otherBytes`
    uint8_t otherBytes;
  } cases[] = {
      {"all 0", {}, 0, {}, 0},
      {"all 63", {}, 63, {}, 255},
      {"code 1 at pixel 0", {{0, 1}}, 0, {{0, 128}}, 0},
      {"code 32 at pixel 319", {{319, 32}}, 0, {{239, 1}}, 0},
      {"21 at 0, 42 at 7", {{0, 21}, {7, 42}}, 0, {{0, 128}, {80, 128}, {160, 128}, {40, 1}, {120, 1}, {200, 1}}, 0},
      {"modify ops of value 0", {{0, 16}, {1, 32}, {2, 48}}, 0, {{160, 160}, {200, 96}}, 0},
  };
  for (const auto& c : cases) {
    HamRow ham;
    ham.fill(c.fill);
    for (auto [pixel, code] : c.codes) ham[pixel] = code;
    FrameStore store;
    storeRow(ham, 100, store);
    const uint8_t* row = rowAt(store, 100);
    for (int b = 0; b < kPlanarRowBytes; ++b) {
      auto it = c.bytes.find(b);
      EXPECT_EQ(row[b], it == c.bytes.end() ? c.otherBytes : it->second) << c.name << ", byte " << b;
    }
  }
}

TEST(PlaneInterleaverTest, StoringARowLeavesTheOthersAlone) {
  FrameStore store;
  HamRow ham;
  ham.fill(63);
  // Going upwards through the frame, bytes spilled past a row's end stay visible in the finished
  // row below it.
  for (int y = 99; y >= 0; --y) storeRow(ham, y, store);
  for (size_t i = 0; i < store.bytes.size(); ++i) ASSERT_EQ(store.bytes[i], i < 100 * 240 ? 255 : 0) << i;
}

}  // namespace
