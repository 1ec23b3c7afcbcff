// Contact sheets: which frames a sheet shows, and that making one reads
// just those records of a long file.

#include "export/SheetMaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "PngFile.h"
#include "TessraHeaderBytes.h"
#include "TestFiles.h"
#include "export/ContactSheet.h"
#include "format/TessraReader.h"
#include "ham/BaseColourTable.h"
#include "ham/PlaneInterleaver.h"

namespace {

TEST(SheetMakerTest, FramesAreSpreadEvenlyOrTakenEverySoManySeconds) {
  SheetChoice fourEven;
  fourEven.count = 4;
  SheetChoice everySecond;
  everySecond.every = 1;
  SheetChoice everyTenth;
  everyTenth.every = 0.1;
  // Steps in frames past what an integer holds, or far past it.
  SheetChoice everyAge;
  everyAge.every = 4e17;
  SheetChoice everyHuge;
  everyHuge.every = 1e300;
  const struct {
    const char* name;
    int64_t first, last;
    double frameRate;
    SheetChoice choice;
    std::vector<int64_t> records;
  } cases[] = {
      {"even, ends included", 0, 99, 25, fourEven, {0, 33, 66, 99}},
      {"fewer frames than asked", 10, 12, 25, fourEven, {10, 11, 12}},
      {"one frame", 5, 5, 25, fourEven, {5}},
      {"every second from the first", 0, 100, 25, everySecond, {0, 25, 50, 75, 100}},
      {"every second at 25.03", 0, 80, 25.0318, everySecond, {0, 25, 50, 75}},
      {"every second of a range", 30, 60, 25, everySecond, {30, 55}},
      // 60001 frames at a tenth of a second: more than a sheet holds.
      {"too many", 0, 150000, 25, everyTenth, {}},
      {"a step no integer holds", 0, 99, 25, everyAge, {0}},
      {"a step of 1e300 seconds", 7, 99, 25, everyHuge, {7}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sheetRecords(c.first, c.last, c.frameRate, c.choice), c.records) << c.name;
  }
}

// A file of `records` frames two rows high: frame k's top row shows k in
// binary, bit i a grey (set) or black (clear) band of 20 pixels.
std::vector<uint8_t> numberedFrames(int64_t records) {
  constexpr int16_t kHeight = 2, kSamples = 440;
  std::vector<uint8_t> bytes = tessraHeaderBytes({kSamples, 325, 1, kHeight});
  FrameStore store{};
  HamRow codes{};
  for (int64_t k = 0; k < records; ++k) {
    for (int x = 0; x < kRowPixels; ++x) codes[x] = (k >> (x / 20)) & 1 ? 7 : 0;
    storeRow(codes, 0, store);
    bytes.insert(bytes.end(), store.bytes.begin(), store.bytes.begin() + kHeight * kPlaneBytes * kPlanes);
    bytes.insert(bytes.end(), kSamples, 0);
  }
  return bytes;
}

TEST(SheetMakerTest, ASheetOfALongFileReadsJustTheFramesItShows) {
  // Ten minutes at 25 frames a second.
  const std::vector<uint8_t> file = numberedFrames(15000);
  ReportList problems;
  TessraReader reader(problems);
  reader.openMemory(file.data(), file.size());
  ASSERT_EQ(reader.layout().records, 15000);
  const SheetChoice choice;
  const std::vector<int64_t> records = sheetRecords(0, 14999, reader.layout().frameRate, choice);
  ASSERT_EQ(records.size(), 24u);
  ScratchDir dir;
  ASSERT_EQ(writeSheet(reader, records, choice, dir.file("sheet.png"), WholeOutput::Link::kFollow).words(), "");
  // The header and the 24 records, no more.
  EXPECT_LE(reader.bytesRead(), 14 + 24 * static_cast<uint64_t>(reader.layout().recordLength));
  EXPECT_LT(reader.bytesRead() * 100, file.size());

  // Each place on the sheet shows the frame it is for.
  const PngPicture sheet = readPng(dir.file("sheet.png"));
  const ContactSheet layout(24, 2, choice.columns);
  ASSERT_EQ(sheet.width, layout.width());
  ASSERT_EQ(sheet.height, layout.height());
  for (int j = 0; j < 24; ++j) {
    int64_t shown = 0;
    for (int bit = 0; bit < 16; ++bit) {
      const size_t at = (static_cast<size_t>(layout.top(j)) * sheet.width + layout.left(j) + bit * 20 + 10) * 3;
      if (sheet.rgb[at] == 170) shown |= int64_t{1} << bit;
    }
    EXPECT_EQ(shown, records[j]) << "place " << j;
  }
}

}  // namespace
