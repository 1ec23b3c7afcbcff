// Videos too large for the test data directory, made at test time: an
// OpenDML AVI of just over 1 GB written by ffmpeg, and a sparse AVI of more
// than 4 GB whose last frames lie past the 32-bit positions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ConversionFixture.h"
#include "ExpectedOutput.h"
#include "SmallVideo.h"
#include "Tools.h"

namespace {

int64_t fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

class LargeInputTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("ffmpeg");
    put("s.wav", wavFile(11025, 1, small_video::samples(1000)));
  }
  std::string answersFor(const std::string& output) { return "y\n" + path("s.wav") + "\n" + output + "\nn\n"; }
};

TEST_F(LargeInputTest, OpenDmlVideoOverOneGigabyteIsConvertedWhole) {
  // Past 1 GB ffmpeg goes on in "AVIX" parts, and the main header counts
  // only the frames of the first part.
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i color=c=0x2040c0:s=320x200:r=25 -frames:v 8500 "
      "-pix_fmt rgb555le -c:v rawvideo '" +
      path("big.avi") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_GT(fileSize(path("big.avi")), int64_t{1} << 30);

  ProgramResult r = convert({path("big.avi")}, answersFor(path("big.tes")));
  EXPECT_EQ(r.exitStatus, 0);
  size_t at = r.output.find("Frames: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(std::atoi(r.output.c_str() + at + 8), 8500) << "the main header already counts every frame";
  EXPECT_EQ(fileSize(path("big.tes")), 14 + int64_t{8500} * (200 * 240 + 440));
}

TEST_F(LargeInputTest, FramesPastFourGigabytesAreReached) {
  // A red frame, three 2 GB filler chunks left as holes, a green and a white
  // frame.
  AviParameters p;
  p.totalFrames = 3;
  p.height = p.formatHeight = 4;
  RiffBuilder start = aviHeader(p);
  std::vector<uint8_t> frame;
  for (int y = 0; y < 4; ++y) append(frame, solidRow(0x7C00));
  start.chunk("00dc", frame);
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
  for (uint16_t word : {uint16_t{0x03E0}, uint16_t{0x7FFF}}) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 4; ++y) append(rows, solidRow(word));
    end.chunk("00dc", rows);
  }
  ASSERT_EQ(pwrite(fd, end.bytes().data(), end.size(), at), static_cast<ssize_t>(end.size()));
  close(fd);

  ProgramResult r = convert({path("huge.avi")}, answersFor(path("huge.tes")));
  EXPECT_EQ(r.exitStatus, 0);
  std::vector<uint8_t> expected = {'T', 'E', 'S', 'S', 0x01, 0xB8, 0x01, 0x44, 0x00, 0x01, 0x00, 0x04, 0x01, 0x40};
  const std::vector<uint8_t> rowCodes[] = {codeRow({4, 47}, {48}), codeRow({2}, {63}), codeRow({}, {15})};
  const std::vector<std::vector<uint8_t>> audio =
      small_video::audioBlocks(wavFile(11025, 1, small_video::samples(1000)), 3, 440, 1);
  for (int f = 0; f < 3; ++f) {
    for (int y = 0; y < 4; ++y) append(expected, referencePlanes(rowCodes[f]));
    append(expected, audio[f]);
  }
  EXPECT_TRUE(readBytes(path("huge.tes")) == expected);
}

}  // namespace
