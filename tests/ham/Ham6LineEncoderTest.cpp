/*
 * Pins down which HAM code the line encoder picks for each pixel of a 15-bit source row. Hand-made
 * rows are encoded, decoded again, and compared by code and by preview colour, since a choice
 * depends on the colour held from the pixel before. Further tests cover the rounding that
 * dithering adds, random rows checked against the rules and stored as planes, and the table of
 * base colours.
 */
#include "ham/Ham6LineEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ham/BaseColourTable.h"
#include "ham/Ham6Decoder.h"
#include "ham/PlaneInterleaver.h"

namespace {

// A word from 4-bit components, each 5-bit field twice the value.
uint16_t word4(int r, int g, int b) { return static_cast<uint16_t>((2 * r << 10) | (2 * g << 5) | (2 * b)); }

// Words are stored low byte first. Columns after the given words get `fill`, black by default, so
// a case needs to spell out only the columns it checks.
SourceRow rowOf(const std::vector<uint16_t>& words, uint16_t fill = 0) {
  SourceRow row{};
  for (int x = 0; x < kRowPixels; ++x) {
    uint16_t w = x < static_cast<int>(words.size()) ? words[x] : fill;
    row[2 * x] = static_cast<uint8_t>(w);
    row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
  }
  return row;
}

// The codes of a row, and the preview colours a display shows for them.
struct Encoded {
  HamRow codes;
  std::vector<uint32_t> previews;
};

// The encoder is new for each row, so no case can depend on an earlier one. The previews come from
// decoding the codes, not from the encoder itself.
Encoded encode(const SourceRow& row, int16_t y, bool dithering) {
  Ham6LineEncoder encoder;
  Encoded e;
  encoder.encodeRow(row, y, dithering, e.codes);
  HamColourRow colours;
  decodeRow(e.codes, colours);
  for (const HamColour& colour : colours) e.previews.push_back(previewColour(colour));
  return e;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// The base colour is not simply the nearest one: (4,4,5) takes base 8, which is (5,5,5), but
// (4,4,4) takes base 0 although (5,5,5) is nearer to it as well. Previews are 16 times the
// component, so a base component of 10 shows as 160.
TEST(Ham6LineEncoderTest, ColumnZeroTakesABaseColour) {
  const struct {
    int r, g, b;
    uint8_t code;
    uint32_t preview;
  } cases[] = {
      {0, 0, 0, 0, rgb(0, 0, 0)},      {15, 15, 15, 15, rgb(240, 240, 240)}, {8, 8, 8, 7, rgb(160, 160, 160)},
      {7, 7, 7, 8, rgb(80, 80, 80)},   {4, 4, 5, 8, rgb(80, 80, 80)},        {4, 4, 4, 0, rgb(0, 0, 0)},
      {12, 3, 9, 5, rgb(160, 0, 160)}, {15, 0, 7, 12, rgb(240, 80, 80)},     {15, 0, 4, 4, rgb(160, 0, 0)},
      {7, 7, 15, 9, rgb(80, 80, 240)},
  };
  for (const auto& c : cases) {
    Encoded e = encode(rowOf({word4(c.r, c.g, c.b)}), 0, false);
    EXPECT_EQ(e.codes[0], c.code) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(e.previews[0], c.preview) << c.r << "," << c.g << "," << c.b;
  }
}

// The component furthest from the held colour is replaced; ties go to green, then red, then blue.
// From black, (3,3,3) is a three-way tie: 51 is green 3 (48 + 3), then red and blue tie and 35 is
// red 3 (32 + 3), and 19 finishes with blue 3 (16 + 3). Black and white are exceptions, reached in
// one step with base codes 0 and 15.
TEST(Ham6LineEncoderTest, LaterPixelsModifyTheFurthestComponent) {
  // Codes and previews of columns 0 to 3 after the words given.
  const struct {
    const char* name;
    std::vector<uint16_t> words;
    std::vector<uint8_t> codes;
    std::vector<uint32_t> previews;
  } cases[] = {
      {"black then grey ties",
       {word4(0, 0, 0), word4(3, 3, 3), word4(3, 3, 3), word4(3, 3, 3)},
       {0, 51, 35, 19},
       {rgb(0, 0, 0), rgb(0, 48, 0), rgb(48, 48, 0), rgb(48, 48, 48)}},
      {"blue alone, red alone, green alone",
       {word4(0, 0, 0), word4(1, 1, 9), word4(9, 1, 9), word4(9, 9, 9)},
       {0, 25, 41, 57},
       {rgb(0, 0, 0), rgb(0, 0, 144), rgb(144, 0, 144), rgb(144, 144, 144)}},
      {"red and blue tie over a smaller green",
       {word4(0, 0, 0), word4(6, 2, 6)},
       {0, 38},
       {rgb(0, 0, 0), rgb(96, 0, 0)}},
      {"green and blue tie: green", {word4(0, 0, 0), word4(1, 6, 6)}, {0, 54}, {rgb(0, 0, 0), rgb(0, 96, 0)}},
      {"white and black jump whatever is held",
       {word4(15, 15, 15), word4(15, 15, 15), word4(0, 0, 0), word4(0, 0, 0), word4(15, 15, 15)},
       {15, 15, 0, 0, 15},
       {rgb(240, 240, 240), rgb(240, 240, 240), rgb(0, 0, 0), rgb(0, 0, 0), rgb(240, 240, 240)}},
      {"equal to the held colour: green kept",
       {word4(8, 8, 8), word4(10, 10, 10)},
       {7, 58},
       {rgb(160, 160, 160), rgb(160, 160, 160)}},
      {"bit 15 is ignored",
       {0xFFFF, 0x7FFF, 0x8000, 0xFC00},
       {15, 15, 0, 47},
       {rgb(240, 240, 240), rgb(240, 240, 240), rgb(0, 0, 0), rgb(240, 0, 0)}},
  };
  for (const auto& c : cases) {
    Encoded e = encode(rowOf(c.words), 7, false);
    for (size_t x = 0; x < c.codes.size(); ++x) {
      EXPECT_EQ(e.codes[x], c.codes[x]) << c.name << ", column " << x;
      EXPECT_EQ(e.previews[x], c.previews[x]) << c.name << ", column " << x;
    }
  }
}

// Where column plus row is odd, a 5-bit field is rounded up when halved instead of down, so 9
// gives 5 rather than 4. Along row 0 the targets alternate between 4 and 5. Column 1 sets green 5
// (53), column 2 sets red 4 (36), column 3 sets blue 5 (21), and then green follows the
// alternation with 52 and 53. A field of 31 would round to 16 and has to stay at 15.
TEST(Ham6LineEncoderTest, DitheringRoundsUpOnTheOddCheckerboard) {
  const uint16_t nines = (9 << 10) | (9 << 5) | 9;  // 4-bit 4, dropped bits set
  const uint16_t redOne = 1 << 10;                  // only red's dropped bit
  const struct {
    const char* name;
    std::vector<uint16_t> words;
    int16_t y;
    bool dithering;
    std::vector<uint8_t> codes;
  } cases[] = {
      // (4,4,4) truncates to base 0; rounded up, (5,5,5) sums to 15: base 8.
      {"row 0 column 0 even", {nines}, 0, true, {0}},
      {"row 1 column 0 odd", {nines}, 1, true, {8}},
      {"row 1 off", {nines}, 1, false, {0}},
      {"row 0 along", {nines, nines, nines, nines, nines, nines}, 0, true, {0, 53, 36, 21, 52, 53}},
      {"row 1 along", {nines, nines, nines, nines}, 1, true, {8, 52, 53, 52}},
      {"red field 1, even sum: black", {0, redOne}, 1, true, {0, 0}},
      {"red field 1, odd sum: modify red", {0, redOne}, 0, true, {0, 33}},
      {"31 stays 15", {0x7FFF, 0x7FFF}, 0, true, {15, 15}},
  };
  for (const auto& c : cases) {
    Encoded e = encode(rowOf(c.words), c.y, c.dithering);
    for (size_t x = 0; x < c.codes.size(); ++x) EXPECT_EQ(e.codes[x], c.codes[x]) << c.name << ", column " << x;
  }
}

// On random rows: every code is one the rules allow, each modify code sets
// its component to the pixel's own 4-bit value, black and white show exactly,
// and the planes packed from the codes unpack to the same codes.
TEST(Ham6LineEncoderTest, RandomRowsFollowTheRulesAndRoundTripThePlanes) {
  // The fixed seed gives the same rows on every run, so a trial number in a failure message can be
  // reproduced.
  std::mt19937 random(1);
  Ham6LineEncoder encoder;
  FrameStore store;
  for (int trial = 0; trial < 2000; ++trial) {
    SourceRow row{};
    // Mix fully random words with near-grey runs, where ties are common.
    bool greys = trial % 2 == 0;
    for (int x = 0; x < kRowPixels; ++x) {
      uint16_t w = static_cast<uint16_t>(random());
      if (greys) {
        // v lies in 0 to 25 and blue differs from it in one of the two lowest bits at most, so all
        // fields fit 5 bits. For v = 20, blue is 20, 21 or 22, which halves to 10, 10 or 11 beside
        // a red and green of 10.
        int v = static_cast<int>(random() % 6) + 10 * static_cast<int>(random() % 3);
        w = static_cast<uint16_t>((v << 10) | (v << 5) | (v ^ static_cast<int>(random() % 3)));
      }
      row[2 * x] = static_cast<uint8_t>(w);
      row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
    }
    const int y = trial % kMaxHeight;
    HamRow codes;
    encoder.encodeRow(row, y, false, codes);
    HamColourRow colours;
    decodeRow(codes, colours);
    for (int x = 0; x < kRowPixels; ++x) {
      const uint16_t w = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
      // Dithering is off, so the target is each 5-bit field with its lowest bit dropped.
      const HamColour target{static_cast<uint8_t>((w >> 11) & 15), static_cast<uint8_t>((w >> 6) & 15),
                             static_cast<uint8_t>((w >> 1) & 15)};
      ASSERT_LT(codes[x], 64);
      const uint8_t value = codes[x] & kValueMask;
      switch (codes[x] & kOperationMask) {
        case kSetBaseColour:
          // After column 0 a base code is allowed only for black or white, and only where the
          // pixel is exactly that colour. Column 0 has no such limit, but it must use a base code,
          // as the check after the switch demands.
          if (x > 0) {
            ASSERT_TRUE(value == 0 || value == 15) << "trial " << trial << " x " << x;
            ASSERT_EQ(colours[x], target) << "trial " << trial << " x " << x;
          }
          break;
        case kModifyBlue: ASSERT_EQ(value, target.blue); break;
        case kModifyRed: ASSERT_EQ(value, target.red); break;
        default: ASSERT_EQ(value, target.green); break;
      }
      ASSERT_TRUE(x > 0 || codes[x] < 16);
    }
    storeRow(codes, y, store);
    HamRow unpacked;
    unpackPlanarRow(rowAt(store, y), unpacked);
    ASSERT_EQ(unpacked, codes) << "trial " << trial;
  }
}

// Bits 2, 1 and 0 of the index add 10 to red, green and blue, and bit 3 adds 5 to all three. Index
// 9 is binary 1001, which gives (5,5,15).
TEST(BaseColourTableTest, EntriesFollowTheIndexBits) {
  const HamColour expected[16] = {{0, 0, 0},   {0, 0, 10},   {0, 10, 0},  {0, 10, 10}, {10, 0, 0}, {10, 0, 10},
                                  {10, 10, 0}, {10, 10, 10}, {5, 5, 5},   {5, 5, 15},  {5, 15, 5}, {5, 15, 15},
                                  {15, 5, 5},  {15, 5, 15},  {15, 15, 5}, {15, 15, 15}};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kBaseColourTable[i], expected[i]) << i;
}

}  // namespace
