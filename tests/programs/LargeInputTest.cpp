// Videos too large for the test data directory, made at test time as
// sparse files: an OpenDML AVI in two parts, the second past 1 GiB, and an
// AVI of more than 4 GiB whose last frames lie past the 32-bit positions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ConversionFixture.h"
#include "ExpectedOutput.h"
#include "SmallVideo.h"
#include "TessraHeaderBytes.h"
#include "Tools.h"

namespace {

class LargeInputTest : public ConversionFixture {
 protected:
  void SetUp() override { put("s.wav", wavFile(11025, 1, small_video::samples(1000))); }
  std::string answersFor(const std::string& output) { return "y\n" + path("s.wav") + "\n" + output + "\nn\n"; }
};

// Solid frames of 4 rows: red, green, white, and the codes each becomes.
constexpr uint16_t kColours[] = {0x7C00, 0x03E0, 0x7FFF};
std::vector<uint8_t> solidFrame(uint16_t word) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < 4; ++y) append(rows, solidRow(word));
  return rows;
}
std::vector<uint8_t> codesOf(int colour) {
  const std::vector<uint8_t> rows[] = {codeRow({4, 47}, {48}), codeRow({2}, {63}), codeRow({}, {15})};
  return rows[colour];
}

// The output avi2tessra writes for frames of `colours` with s.wav's sound.
std::vector<uint8_t> expectedOutput(const std::vector<int>& colours) {
  std::vector<uint8_t> expected = tessraHeaderBytes({440, 324, 1, 4});
  const std::vector<std::vector<uint8_t>> audio =
      small_video::audioBlocks(wavFile(11025, 1, small_video::samples(1000)), static_cast<int>(colours.size()), 440, 1);
  for (size_t f = 0; f < colours.size(); ++f) {
    for (int y = 0; y < 4; ++y) append(expected, referencePlanes(codesOf(colours[f])));
    append(expected, audio[f]);
  }
  return expected;
}

TEST_F(LargeInputTest, OpenDmlVideoInPartsIsConvertedWhole) {
  // As a writer lays out a video past 1 GB: the main header counts only the
  // first part's frames, the OpenDML header all of them, and the frames
  // after the first part's index go on in an "AVIX" part, here after a hole
  // of 1 GiB.
  AviParameters p;
  p.totalFrames = 2;
  p.height = p.formatHeight = 4;
  RiffBuilder first = aviHeader(p);
  first.tag("dmlh").u32(248).u32(5).fill(244);
  first.chunk("00dc", solidFrame(kColours[0]));
  first.chunk("00dc", solidFrame(kColours[1]));
  first.chunk("idx1", std::vector<uint8_t>(32, 0));
  int fd = open(path("parts.avi").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, first.bytes().data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  off_t at = static_cast<off_t>(first.size());
  const uint32_t holeSize = 1u << 30;
  RiffBuilder hole;
  hole.tag("JUNK").u32(holeSize);
  ASSERT_EQ(pwrite(fd, hole.bytes().data(), 8, at), 8);
  at += 8 + holeSize;
  RiffBuilder second;
  second.tag("RIFF").u32(0).tag("AVIX").tag("LIST").u32(0).tag("movi");
  for (int colour : {2, 0, 1}) second.chunk("00dc", solidFrame(kColours[colour]));
  ASSERT_EQ(pwrite(fd, second.bytes().data(), second.size(), at), static_cast<ssize_t>(second.size()));
  close(fd);

  ProgramResult r = convert({path("parts.avi")}, answersFor(path("parts.tes")));
  EXPECT_EQ(r.exitStatus, 0);
  const size_t count = r.output.find("Frames:  ");
  ASSERT_NE(count, std::string::npos) << r.output;
  EXPECT_EQ(std::atoi(r.output.c_str() + count + 9), 2) << "the main header counts the first part alone";
  EXPECT_TRUE(readBytes(path("parts.tes")) == expectedOutput({0, 1, 2, 0, 1}));
}

TEST_F(LargeInputTest, FramesPastFourGigabytesAreReached) {
  // A red frame, three 2 GB filler chunks left as holes, a green and a white
  // frame.
  AviParameters p;
  p.totalFrames = 3;
  p.height = p.formatHeight = 4;
  RiffBuilder start = aviHeader(p);
  start.chunk("00dc", solidFrame(kColours[0]));
  int fd = open(path("huge.avi").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, start.bytes().data(), start.size(), 0), static_cast<ssize_t>(start.size()));
  off_t at = static_cast<off_t>(start.size());
  const uint32_t fillerSize = 0x7FFFFFF0;
  for (int i = 0; i < 3; ++i) {
    RiffBuilder filler;
    filler.tag("JUNK").u32(fillerSize);
    ASSERT_EQ(pwrite(fd, filler.bytes().data(), 8, at), 8);
    at += 8 + fillerSize;
  }
  ASSERT_GT(at, off_t{1} << 32);
  RiffBuilder end;
  end.chunk("00dc", solidFrame(kColours[1]));
  end.chunk("00dc", solidFrame(kColours[2]));
  ASSERT_EQ(pwrite(fd, end.bytes().data(), end.size(), at), static_cast<ssize_t>(end.size()));
  close(fd);

  ProgramResult r = convert({path("huge.avi")}, answersFor(path("huge.tes")));
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(readBytes(path("huge.tes")) == expectedOutput({0, 1, 2}));
}

}  // namespace
