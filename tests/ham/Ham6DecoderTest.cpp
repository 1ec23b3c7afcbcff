/*
 * Checks how HAM6 codes become colours, from one code to a whole row, and how bit planes unpack to
 * codes. The rule for a single code is pinned by hand, and the row decoder is then compared with
 * it pixel by pixel. A row carries its colour from each pixel to the next, so one wrong code can
 * spread to the right.
 */
#include "ham/Ham6Decoder.h"

#include <gtest/gtest.h>

#include "ExpectedOutput.h"
#include "ham/BaseColourTable.h"

namespace {

TEST(Ham6DecoderTest, EachOperationSetsItsComponent) {
  const HamColour held{1, 2, 3};
  const struct {
    uint8_t code;
    HamColour shown;
  } cases[] = {
      {kSetBaseColour + 0, {0, 0, 0}}, {kSetBaseColour + 12, {15, 5, 5}}, {kModifyBlue + 9, {1, 2, 9}},
      {kModifyRed + 15, {15, 2, 3}},   {kModifyGreen + 0, {1, 0, 3}},     {kSetBaseColour + 15, {15, 15, 15}},
  };
  for (const auto& c : cases) EXPECT_EQ(applyHamCode(held, c.code), c.shown) << int{c.code};
}

// Pixel 3 changes only the green of base colour 10. From pixel 4 on each code sets red to 4, so
// pixel 319 still shows the green 1 and blue 5 left by pixel 3.
TEST(Ham6DecoderTest, RowsStartFromBlackAndHoldWhatIsNotModified) {
  HamRow codes;
  codes.fill(kModifyRed + 4);
  codes[1] = kModifyBlue + 7;
  codes[2] = kSetBaseColour + 10;
  codes[3] = kModifyGreen + 1;
  HamColourRow colours;
  decodeRow(codes, colours);
  EXPECT_EQ(colours[0], (HamColour{4, 0, 0}));
  EXPECT_EQ(colours[1], (HamColour{4, 0, 7}));
  EXPECT_EQ(colours[2], kBaseColourTable[10]);
  EXPECT_EQ(colours[3], (HamColour{5, 1, 5}));
  EXPECT_EQ(colours[319], (HamColour{4, 1, 5}));
}

TEST(Ham6DecoderTest, ARowShowsWhatEachCodeDoesToTheColourBefore) {
  // Every code after every code, from colours of every component value.
  HamRow codes;
  // As 37 is odd, each full run of 64 pixels goes through all 64 codes, and x / 64 shifts every
  // run against the last. The first run is then replaced by 0 to 63 in order.
  for (int x = 0; x < kRowPixels; ++x) codes[x] = static_cast<uint8_t>((x * 37 + x / 64) & 63);
  for (int x = 0; x < 64; ++x) codes[x] = static_cast<uint8_t>(x);
  HamColourRow colours;
  decodeRow(codes, colours);
  HamColour held = kBaseColourTable[0];
  for (int x = 0; x < kRowPixels; ++x) {
    held = applyHamCode(held, codes[x]);
    ASSERT_EQ(colours[x], held) << "pixel " << x << ", code " << int{codes[x]};
  }
}

TEST(Ham6DecoderTest, PlanesUnpackToTheirCodes) {
  std::vector<uint8_t> expected(320);
  for (int x = 0; x < 320; ++x) expected[x] = static_cast<uint8_t>((x * 7 + x / 5) & 63);
  const std::vector<uint8_t> planes = referencePlanes(expected);
  HamRow codes;
  unpackPlanarRow(planes.data(), codes);
  EXPECT_TRUE(std::equal(codes.begin(), codes.end(), expected.begin()));
}

}  // namespace

// The preview puts a 4-bit component in the upper half of its byte, so 8 gives 0x80 and white
// stops at 0xF0F0F0. The display multiplies it by 17, so 8 gives 0x88 and 15 reaches 0xFF.
TEST(HamColourTest, PreviewAndDisplayChannelsFromOneComponent) {
  const struct {
    HamColour colour;
    uint32_t preview, display;
  } cases[] = {
      {{0, 0, 0}, 0x000000, 0x000000},
      {{15, 15, 15}, 0xF0F0F0, 0xFFFFFF},
      {{15, 0, 8}, 0xF00080, 0xFF0088},
      {{1, 10, 5}, 0x10A050, 0x11AA55},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(previewColour(c.colour), c.preview);
    EXPECT_EQ(displayColour(c.colour), c.display);
  }
}
