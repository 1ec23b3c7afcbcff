/*
 * Builds Tessra files byte by byte in memory and checks what TessraReader makes of them. Opening a
 * file works out its layout and adds a line to the ReportList for what is wrong with it; records
 * are then read by an index counted from 0. The tests go from the layout of good and damaged
 * files, through rates and single records, to one small file followed from its raw bytes to
 * decoded colours and sound.
 */
#include "format/TessraReader.h"

#include <gtest/gtest.h>

#include "ExpectedOutput.h"
#include "TessraHeaderBytes.h"
#include "ham/Ham6Decoder.h"

namespace {

// The body's size is given apart from the header's fields, so a file can end inside a record or
// claim a shape its body doesn't have.
std::vector<uint8_t> tessraFile(int16_t samplesPerFrame, int16_t period, int16_t channels, int16_t height,
                                int16_t width, size_t bodyBytes) {
  std::vector<uint8_t> bytes = tessraHeaderBytes({samplesPerFrame, period, channels, height, width});
  for (size_t i = 0; i < bodyBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  return bytes;
}

// An odd field is reported but the layout is still worked out from the header: 217 rows count in
// full, a width of 321 still gives 240 bytes a row, and three channels count as one sound block.
// Without a whole header that begins with "TESS", both the record length and the count are 0. The
// problem lists must match exactly, so an extra report fails as well.
TEST(TessraReaderTest, LaysOutHeaderRecordsAndProblems) {
  // A record is 240 bytes for each row and then one sound block per channel: 960 + 440 = 1400 for
  // mono, 960 + 1764 = 2724 for stereo.
  const int64_t mono = 4 * 240 + 440, stereo = 4 * 240 + 2 * 882;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t recordLength, records;
    std::vector<std::string> problems;
  } cases[] = {
      {"mono", tessraFile(440, 324, 1, 4, 320, 3 * mono), mono, 3, {}},
      {"stereo", tessraFile(882, 162, 2, 4, 320, 2 * stereo), stereo, 2, {}},
      {"header only", tessraFile(440, 324, 1, 4, 320, 0), mono, 0, {"no whole record"}},
      {"partial last record",
       tessraFile(440, 324, 1, 4, 320, mono + 100),
       mono,
       1,
       {"partial last record (100 bytes)"}},
      {"period 0", tessraFile(440, 0, 1, 4, 320, mono), mono, 1, {"audio period of 0"}},
      {"negative period", tessraFile(440, -32768, 1, 4, 320, mono), mono, 1, {"audio period of -32768"}},
      {"height 0", tessraFile(440, 324, 1, 0, 320, 440), 440, 1, {"height of 0"}},
      {"height 217", tessraFile(440, 324, 1, 217, 320, 0), 217 * 240 + 440, 0, {"height of 217"}},
      {"width 321", tessraFile(440, 324, 1, 4, 321, mono), mono, 1, {"width of 321"}},
      {"three channels", tessraFile(440, 324, 3, 4, 320, mono), mono, 1, {"3 channels"}},
      {"no samples", tessraFile(0, 324, 1, 4, 320, 960), 960, 1, {"0 samples per frame: no frame rate"}},
      {"empty", {}, 0, 0, {"empty file"}},
      {"not Tessra",
       {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0, 0},
       0,
       0,
       {"not a Tessra file (it does not begin with \"TESS\")"}},
      {"cut header", {'T', 'E', 'S', 'S', 1, 2}, 0, 0, {"header cut short (6 of 14 bytes)"}},
  };
  for (const auto& c : cases) {
    ReportList problems;
    TessraReader reader(problems);
    // An empty vector's data() may be null, so openMemory has to cope with that when the size is
    // 0.
    reader.openMemory(c.bytes.data(), c.bytes.size());
    const TessraLayout& layout = reader.layout();
    EXPECT_EQ(layout.recordLength, c.recordLength) << c.name;
    EXPECT_EQ(layout.records, c.records) << c.name;
    EXPECT_EQ(problems.lines, c.problems) << c.name;
  }
}

TEST(TessraReaderTest, DerivesRateTimingAndReadsRecords) {
  std::vector<uint8_t> bytes = tessraFile(2, 324, 2, 1, 320, 0);
  // Each record carries its own number in its picture and in both sound blocks, so reading from a
  // wrong offset shows up. A record is 240 + 2 * 2 = 244 bytes.
  for (int r = 0; r < 3; ++r) {
    append(bytes, referencePlanes(codeRow({}, {static_cast<uint8_t>(r)})));
    append(bytes, {static_cast<uint8_t>(r), 0x81, 0x7F, static_cast<uint8_t>(10 + r)});
  }
  ReportList problems;
  TessraReader reader(problems);
  reader.openMemory(bytes.data(), bytes.size());
  const TessraLayout& layout = reader.layout();
  EXPECT_NEAR(layout.sampleRate, 3579545.0 / 324, 1e-9);
  // The divisor is the samples of one channel, not of both: about 11048 samples a second make
  // about 5524 frames.
  EXPECT_NEAR(layout.frameRate, 3579545.0 / 324 / 2, 1e-9);
  EXPECT_NEAR(layout.duration, 3 / layout.frameRate, 1e-9);
  ASSERT_TRUE(reader.framesReadable());
  TessraRecord record;
  ASSERT_TRUE(reader.readRecord(2, record).ok());
  EXPECT_TRUE(
      std::equal(rowAt(record.frame, 0), rowAt(record.frame, 0) + 240, referencePlanes(codeRow({}, {2})).begin()));
  // The left block whole, then the right one.
  EXPECT_EQ(record.left, (std::vector<int8_t>{2, -127}));
  EXPECT_EQ(record.right, (std::vector<int8_t>{127, 12}));
  // Index 3 is the first past the end of three records; the message counts frames from 1 and so
  // says 4.
  EXPECT_EQ(reader.readRecord(3, record).words(), "could not read frame 4");
  EXPECT_FALSE(reader.readRecord(-1, record).ok());
}

// The worked example of docs/format.md, byte for byte.
TEST(TessraReaderTest, TheFormatDocumentsWorkedExample) {
  // After the tag come five 16-bit numbers, high byte first: 4 samples a frame, period 0x0144 =
  // 324, 1 channel, 1 row and width 0x0140 = 320.
  std::vector<uint8_t> bytes = {0x54, 0x45, 0x53, 0x53, 0x00, 0x04, 0x01, 0x44, 0x00, 0x01, 0x00, 0x01, 0x01, 0x40};
  // Each plane: its first byte, then 39 alike.
  const uint8_t planes[6][2] = {{0x40, 0x00}, {0x40, 0x00}, {0xC0, 0x00}, {0x40, 0x00}, {0x3F, 0xFF}, {0x7F, 0xFF}};
  // The first plane holds the lowest bit of each code and the top bit of a byte is the leftmost
  // pixel. Pixel 0 has just the third plane set, giving 4; pixel 1 has all but the fifth, giving
  // 47; the rest have the last two, giving 16 + 32 = 48.
  for (const auto& plane : planes) {
    bytes.push_back(plane[0]);
    bytes.insert(bytes.end(), 39, plane[1]);
  }
  append(bytes, {0x00, 0x10, 0xF0, 0x7F});
  // 14 bytes of header, 6 * 40 of planes and 4 of sound.
  ASSERT_EQ(bytes.size(), 258u);
  // The planes are what the interleaver makes of the codes 4, 47, then 48.
  HamRow codes;
  // The fill has to come first, since the next two lines replace its first two codes.
  codes.fill(kModifyGreen + 0);
  codes[0] = kSetBaseColour + 4;
  codes[1] = kModifyRed + 15;
  FrameStore store;
  storeRow(codes, 0, store);
  EXPECT_TRUE(std::equal(rowAt(store, 0), rowAt(store, 0) + 240, bytes.begin() + 14));

  ReportList problems;
  TessraReader reader(problems);
  reader.openMemory(bytes.data(), bytes.size());
  EXPECT_TRUE(problems.lines.empty());
  EXPECT_EQ(reader.layout().records, 1);
  TessraRecord record;
  ASSERT_TRUE(reader.readRecord(0, record).ok());
  HamColourRow colours;
  decodeStoredRow(record.frame, 0, colours);
  EXPECT_EQ(colours[0], (HamColour{10, 0, 0}));
  // Code 47 sets red to 15 and keeps green and blue from the pixel to the left. The codes after it
  // set green to 0, which it already is, so the colour holds to the end of the row.
  EXPECT_EQ(colours[1], (HamColour{15, 0, 0}));
  EXPECT_EQ(colours[319], (HamColour{15, 0, 0}));
  // Sound bytes are stored signed, so 0xF0 is -16 with no offset of 128 to take away.
  EXPECT_EQ(record.left, (std::vector<int8_t>{0, 16, -16, 127}));
}

}  // namespace
