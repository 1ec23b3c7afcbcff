// The AVI header walk as avi2tessra says it: each value printed as it is
// read, and the refusal where the walk stops.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeaderWalk.h"
#include "RiffBuilder.h"

namespace {

// Everything a test looks at after a walk, copied out so that it outlives the HeaderWalk that
// produced it.
struct WalkResult {
  bool accepted = false;
  std::string printed;
  SourceInfo info;
  uint64_t position = 0;
};

// The walk has to run before anything else is read from the HeaderWalk, as the text, fields and
// position are its results. They are gathered for refused files as well.
WalkResult walk(const std::vector<uint8_t>& bytes) {
  HeaderWalk walked(bytes);
  WalkResult result;
  result.accepted = walked.walkAvi();
  result.printed = walked.printed();
  result.info = walked.info;
  result.position = walked.source.position();
  return result;
}

// The text for default parameters. Tests that change something which must not show in the report
// compare against it.
const char kStandardReport[] =
    "FPS:  25\r\nFrames:  1\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
    "bit depth: 15/16\r\n";

// The depth is printed as "15/16" but stored as 16, so text and fields are checked apart. The
// count of 250 differs from the 1 in the standard report, which shows that it is read from the
// file.
TEST(AviReaderTest, AcceptedHeaderIsReportedAndFillsTheVideoFields) {
  AviParameters p;
  p.totalFrames = 250;
  WalkResult r = walk(aviWithAFrameChunk(p));
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.printed,
            "FPS:  25\r\nFrames:  250\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
            "bit depth: 15/16\r\n");
  EXPECT_EQ(r.info.framesPerSecond, 25);
  EXPECT_EQ(r.info.totalFrames, 250);
  EXPECT_EQ(r.info.width, 320);
  EXPECT_EQ(r.info.height, 200);
  EXPECT_EQ(r.info.bitDepth, 16);
  EXPECT_FALSE(r.info.topDown);
  // Just after the format chunk: the "movi" list header is next.
  RiffBuilder header = aviHeader(p);
  // The header ends with the tag, size and type of the "movi" list, 3 x 4 = 12 bytes, which the
  // walk must leave for whoever reads the frames.
  EXPECT_EQ(r.position, header.size() - 12);
}

// The checks run in the order width, height, depth, and the first refusal ends the text. Limits
// are tried on both sides, 216 passing and 217 not. Only the low 16 bits count: 65536 + 200 passes
// as 200, while 65535 turns into -1.
TEST(AviReaderTest, ResolutionsAndDepthsAreCheckedAsTheyAreMet) {
  const struct {
    uint32_t width, height;
    uint16_t bitCount;
    bool accepted;
    const char* printedTail;  // what follows "FPS:  25\r\nFrames:  1\r\n"
  } cases[] = {
      {321, 200, 16, false,
       "Horizontal Resolution:  321\r\nhorizontal resolutions other than 320 are not supported!\r\n"},
      {65856, 200, 16, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: 15/16\r\n"},
      {320, 216, 16, true, "Horizontal Resolution:  320\r\nVertical Resolution:  216\r\nbit depth: 15/16\r\n"},
      {320, 217, 16, false,
       "Horizontal Resolution:  320\r\nVertical Resolution:  217\r\n"
       "vertical resolutions greater than 216 are not supported!\r\n"},
      {320, 0, 16, false,
       "Horizontal Resolution:  320\r\nVertical Resolution:  0\r\nvertical resolutions below 1 are not supported!\r\n"},
      {320, 65535, 16, false,
       "Horizontal Resolution:  320\r\nVertical Resolution: -1\r\nvertical resolutions below 1 are not supported!\r\n"},
      {320, 65536 + 200, 16, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: 15/16\r\n"},
      {320, 200, 24, false,
       "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: 24\r\n"
       "24-bits not supported!\r\n"},
      {320, 200, 15, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: "},
      {320, 200, 32, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: "},
  };
  for (const auto& c : cases) {
    AviParameters p;
    p.width = c.width;
    p.height = c.height;
    p.bitCount = c.bitCount;
    WalkResult r = walk(aviWithAFrameChunk(p));
    EXPECT_EQ(r.accepted, c.accepted) << c.width << "x" << c.height << "x" << c.bitCount;
    // The first two lines are the same in all the cases, because rate and frame count are printed
    // before the width can be refused.
    EXPECT_EQ(r.printed, std::string("FPS:  25\r\nFrames:  1\r\n") + c.printedTail);
  }
}

// Two refusals are told apart by how far the walk got: the first four bytes are not "RIFF", or
// they are and the data ends without a video format. A WAV file is a RIFF file, so it gets the
// second.
TEST(AviReaderTest, FilesWithoutRiffOrVideoAreRefused) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* printed;
  } cases[] = {
      {"empty", {}, "The specified file doesn't have a RIFF header!\r\n"},
      {"zero in tag", {'R', 'I', 0, 'F', 0, 0, 0, 0}, "The specified file doesn't have a RIFF header!\r\n"},
      {"lower case", {'r', 'i', 'f', 'f', 0, 0, 0, 0}, "The specified file doesn't have a RIFF header!\r\n"},
      {"a WAV", wavFile(11025, 1, std::vector<uint8_t>(1000, 128)),
       "The specified file doesn't have a video stream!\r\n"},
      {"RIFF alone", {'R', 'I', 'F', 'F'}, "The specified file doesn't have a video stream!\r\n"},
  };
  for (const auto& c : cases) {
    WalkResult r = walk(c.bytes);
    EXPECT_FALSE(r.accepted) << c.name;
    EXPECT_EQ(r.printed, c.printed) << c.name;
  }
}

TEST(AviReaderTest, AudioOnlyAviIsRefusedAtItsEnd) {
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  b.tag("LIST").u32(0).tag("hdrl");
  // The fields read take 40 bytes and the closing 16 bring the chunk to its declared 56. Its four
  // values are printed before the walk finds that no video stream follows.
  b.tag("avih").u32(56).u32(40000).fill(12).u32(3).fill(12).u32(320).u32(200).fill(16);
  b.tag("LIST").u32(0).tag("strl");
  b.tag("strh").u32(56).tag("auds").fill(52);
  b.chunk("strf", std::vector<uint8_t>(18));
  b.chunk("01wb", std::vector<uint8_t>(999));
  WalkResult r = walk(b.bytes());
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.printed,
            "FPS:  25\r\nFrames:  3\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
            "The specified file doesn't have a video stream!\r\n");
}

TEST(AviReaderTest, MainHeaderSizeIsHeldIn16Bits) {
  // 65592 has the low 16 bits 56: 16 bytes follow the 40 read.
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  b.tag("avih").u32(65592).u32(40000).fill(12).u32(1).fill(12).u32(320).u32(100).fill(16);
  // The stream header has nothing beyond its 4-byte type. Were the full 65592 used as the main
  // header's size, the walk would run past this and the format, and refuse the file.
  b.tag("strh").u32(4).tag("vids");
  b.tag("strf").u32(16).fill(12).u16(1).u16(16);
  WalkResult r = walk(b.bytes());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.info.height, 100);
  EXPECT_EQ(r.position, b.size());
}

TEST(AviReaderTest, HeaderChunkSizesBelowWhatIsReadSkipNothing) {
  // An "avih" claiming 20 bytes is still read for 40; a negative 16-bit
  // remainder skips nothing, and neither does its pad byte.
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  // 40 bytes are read against 21 declared, a remainder of -19. The next tag starts right after the
  // height, so skipping even one byte would lose it.
  b.tag("avih").u32(21).u32(40000).fill(12).u32(1).fill(12).u32(320).u32(100);
  b.tag("strh").u32(0xFFFF).tag("vids");  // 16-bit -1
  // Here the remainder is positive, 17 - 16 = 1, and odd-sized, so that byte and its pad byte are
  // both skipped. The position check at the end depends on it.
  b.tag("strf").u32(17).fill(12).u16(1).u16(16).fill(1).fill(1);
  WalkResult r = walk(b.bytes());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.position, b.size());
}

// The walk must end on the last format, the only one with depth 16. The two before it say 24 and
// would cause a refusal if they were taken for the video's format.
TEST(AviReaderTest, OnlyTheFormatRightAfterAVideoStreamHeaderCounts) {
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  b.tag("avih").u32(56).u32(40000).fill(12).u32(1).fill(12).u32(320).u32(100).fill(16);
  // An audio stream first: its header is passed over and its format skipped.
  b.tag("strh").u32(56).tag("auds").fill(52);
  b.tag("strf").u32(18).fill(12).u16(1).u16(24).fill(2);
  // A video stream whose format does not follow at once is skipped too.
  b.tag("strh").u32(56).tag("vids").fill(52);
  // Any chunk between "strh" and "strf" ends the pairing, so the "vids" just read no longer
  // applies to the format below.
  b.chunk("strd", std::vector<uint8_t>(13));
  b.tag("strf").u32(40).fill(12).u16(1).u16(24).fill(24);
  // An information list with odd-sized entries.
  b.tag("LIST").u32(0).tag("INFO");
  b.chunk("ISFT", std::vector<uint8_t>(13, 'x'));
  b.tag("strh").u32(56).tag("vids").fill(52);
  b.tag("strf").u32(40).fill(12).u16(1).u16(16).fill(24);
  WalkResult r = walk(b.bytes());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.info.bitDepth, 16);
  EXPECT_EQ(r.position, b.size());
}

// The sign of the format chunk's height sets topDown and nothing else: the printed height stays
// 200 and the file is accepted.
TEST(AviReaderTest, NegativeFormatHeightMarksTopDownRows) {
  AviParameters p;
  p.formatHeight = -200;
  WalkResult r = walk(aviWithAFrameChunk(p));
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.printed, kStandardReport);
  EXPECT_TRUE(r.info.topDown);
}

}  // namespace
