/*
 * Checks the bytes that the writing functions put out, from a header's numbers to whole records.
 * Rates become a header through headerFor, writeHeader turns it into bytes, and picture rows and
 * sound blocks are written separately or together as a record. A real output file is opened, begun
 * and finished before it is read back; a memory output with limited room shows what is kept when
 * space runs out.
 */
#include "format/TessraWriter.h"

#include <gtest/gtest.h>

#include "MemoryOutput.h"
#include "TestFiles.h"
#include "format/TessraReader.h"
#include "format/TessraTiming.h"
#include "ham/PlaneInterleaver.h"
#include "output/OutputFile.h"

namespace {

// After four fixed bytes the header holds samples per frame, audio period, channels, height and
// width as big-endian 16-bit numbers: 0x01B8 is 440 and 0x00C8 is 200. A record takes 240 bytes a
// row plus one sound block, or two for exactly 2 channels: 216 * 240 + 2 * 1836 = 55512. Four
// channels still count as one block.
TEST(TessraWriterTest, TimingAndHeaderFollowTheRates) {
  const struct {
    int16_t height, fps, rate, channels;
    int16_t samplesPerFrame, period;
    std::vector<uint8_t> header;
    int64_t recordLength;
  } cases[] = {
      {200,
       25,
       11025,
       1,
       440,
       324,
       {0x54, 0x45, 0x53, 0x53, 0x01, 0xB8, 0x01, 0x44, 0x00, 0x01, 0x00, 0xC8, 0x01, 0x40},
       48440},
      {216,
       12,
       22050,
       2,
       1836,
       162,
       {0x54, 0x45, 0x53, 0x53, 0x07, 0x2C, 0x00, 0xA2, 0x00, 0x02, 0x00, 0xD8, 0x01, 0x40},
       55512},
      {180,
       15,
       8000,
       1,
       532,
       447,
       {0x54, 0x45, 0x53, 0x53, 0x02, 0x14, 0x01, 0xBF, 0x00, 0x01, 0x00, 0xB4, 0x01, 0x40},
       43732},
      {200,
       30,
       22050,
       1,
       734,
       162,
       {0x54, 0x45, 0x53, 0x53, 0x02, 0xDE, 0x00, 0xA2, 0x00, 0x01, 0x00, 0xC8, 0x01, 0x40},
       48734},
      {200,
       25,
       100,
       1,
       4,
       -32768,
       {0x54, 0x45, 0x53, 0x53, 0x00, 0x04, 0x80, 0x00, 0x00, 0x01, 0x00, 0xC8, 0x01, 0x40},
       48004},
      {200,
       25,
       -21436,
       2,
       31910,
       -167,
       {0x54, 0x45, 0x53, 0x53, 0x7C, 0xA6, 0xFF, 0x59, 0x00, 0x02, 0x00, 0xC8, 0x01, 0x40},
       111820},
      {0,
       25,
       11025,
       4,
       440,
       324,
       {0x54, 0x45, 0x53, 0x53, 0x01, 0xB8, 0x01, 0x44, 0x00, 0x04, 0x00, 0x00, 0x01, 0x40},
       440},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const TessraHeader header = headerFor(c.rate, c.fps, c.channels, c.height);
    EXPECT_EQ(header.samplesPerFrame, c.samplesPerFrame) << c.rate;
    EXPECT_EQ(header.audioPeriod, c.period) << c.rate;
    // The record length a reader derives from the header written.
    ReportList problems;
    // This lays out the expected bytes; the comparison with the file below ties the two together.
    // The problems are not checked, since some rows hold a negative period or no picture rows.
    EXPECT_EQ(layOut(c.header.data(), 14, problems).recordLength, c.recordLength);

    OutputFile out;
    ASSERT_TRUE(out.open(dir.file("h").c_str()).ok());
    ASSERT_TRUE(out.begin().ok());
    EXPECT_TRUE(writeHeader(out, header).ok());
    EXPECT_TRUE(out.finish(true).ok());
    EXPECT_EQ(readBytes(dir.file("h")), c.header) << c.rate;
  }
}

// The quotient is rounded down and keeps only bits 1 to 14, so -109 / 25 gives -5, or 0xFFFB, and
// comes out as 0x7FFA = 32762. A frame rate of 0 gives no samples. A period that does not fit 16
// bits becomes -32768 whatever its sign, and so does that of rate 0.
TEST(TessraWriterTest, EdgeRates) {
  const struct {
    int16_t rate, fps, samplesPerFrame, period;
  } cases[] = {
      {110, 25, 4, 32541},       {109, 25, 4, -32768},      {1, 25, 0, -32768}, {0, 25, 0, -32768},
      {-109, 25, 32762, -32768}, {-110, 25, 32762, -32542}, {11025, 0, 0, 324}, {32767, 1, 32766, 109},
      {-32768, 1, 0, -110},      {11025, -25, 32326, 324},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(samplesPerFrameFor(c.rate, c.fps), c.samplesPerFrame) << c.rate << "/" << c.fps;
    EXPECT_EQ(audioPeriodFor(c.rate), c.period) << c.rate;
  }
}

TEST(TessraWriterTest, BlocksFollowTheRowsAndStereoAddsTheRight) {
  ScratchDir dir;
  FrameStore store;
  // Each byte holds the number of its 240-byte row, so a wrong stride or row order shows in the
  // file.
  for (size_t i = 0; i < store.bytes.size(); ++i) store.bytes[i] = static_cast<uint8_t>(i / 240);
  AudioBlocks blocks{{1, 2, 3, 4}, {-1, -2, -3, -4}};
  for (int16_t channels : {1, 2, 0, 3}) {
    OutputFile out;
    ASSERT_TRUE(out.open(dir.file("r").c_str()).ok());
    ASSERT_TRUE(out.begin().ok());
    EXPECT_TRUE(writeFrameRows(out, store, 3).ok());
    // Zero rows must add nothing between the picture and the sound.
    EXPECT_TRUE(writeFrameRows(out, store, 0).ok());
    EXPECT_TRUE(writeAudioBlocks(out, blocks, channels).ok());
    EXPECT_TRUE(out.finish(true).ok());
    std::vector<uint8_t> expected;
    for (int y = 0; y < 3; ++y) expected.insert(expected.end(), 240, static_cast<uint8_t>(y));
    expected.insert(expected.end(), {1, 2, 3, 4});
    // Samples are stored in two's complement, so -1 becomes 0xFF. Channel counts of 0 and 3 write
    // the left block alone, as 1 does.
    if (channels == 2) expected.insert(expected.end(), {0xFF, 0xFE, 0xFD, 0xFC});
    EXPECT_EQ(readBytes(dir.file("r")), expected) << channels;
  }
}

// A header and three records into an output that fills up: what was
// written before the record that does not fit stays whole, nothing of that
// record is kept, and every write after it fails.
TEST(TessraWriterTest, AnOutputThatFillsUpKeepsTheWholeRecordsBeforeIt) {
  TessraHeader header = headerFor(11025, 25, 1, 2);
  FrameStore store;
  const AudioBlocks blocks{std::vector<int8_t>(header.samplesPerFrame, 7), std::vector<int8_t>(header.samplesPerFrame)};
  // Two rows of 240 bytes and 440 samples make 920. In the case with 100 bytes to spare, 14 + 2 *
  // 920 = 1854 bytes are kept out of a room of 1954.
  const size_t record = 2 * kPlanarRowBytes + static_cast<size_t>(header.samplesPerFrame);
  const struct {
    size_t room;
    int records;  // the header counts as one
  } cases[] = {{0, 0},
               {kTessraHeaderBytes - 1, 0},
               {kTessraHeaderBytes, 1},
               {kTessraHeaderBytes + record, 2},
               {kTessraHeaderBytes + 2 * record + 100, 3},
               {kTessraHeaderBytes + 3 * record, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    MemoryOutput out(c.room);
    bool written = writeHeader(out, header).ok();
    // The call stands before `written` so that each record is tried even after a failure; the
    // other way round, && would skip it.
    for (int k = 0; k < 3; ++k) written = writeRecord(out, store, header.height, blocks, 1).ok() && written;
    EXPECT_EQ(written, c.records == 4);
    EXPECT_EQ(out.records, c.records);
    EXPECT_EQ(out.bytes.size(), c.records == 0 ? 0 : kTessraHeaderBytes + (c.records - 1) * record);
    // A record that fails leaves no part of itself, and none follows it.
    EXPECT_FALSE(c.records < 4 && writeRecord(out, store, header.height, blocks, 1).ok());
  }
}

}  // namespace
