// The converter under failed writes, interrupts and very large inputs: it
// reports what it could not do, never leaves a cut record behind, and gives
// the terminal back its settings.

#include <fcntl.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "ConversionFixture.h"
#include "Tools.h"
#include "ExpectedOutput.h"
#include "LiveRun.h"
#include "SmallVideo.h"

namespace {

constexpr int64_t kRecord = 200 * 240 + 440;  // 200 rows, 11025 Hz mono at 25 frames per second

int64_t fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

std::vector<uint8_t> frameChunk(uint16_t word) {
  RiffBuilder chunk;
  chunk.tag("00dc").u32(200 * 640);
  for (int i = 0; i < 200 * 320; ++i) chunk.u16(word);
  return chunk.bytes();
}

class RobustnessTest : public ConversionFixture {
 protected:
  void SetUp() override { put("s.wav", wavFile(11025, 1, small_video::samples(20000))); }

  // An AVI of `frames` frames of 200 rows.
  void putVideo(int frames) {
    AviParameters p;
    p.totalFrames = static_cast<uint32_t>(frames);
    RiffBuilder b = aviHeader(p);
    const std::vector<uint8_t> frame = frameChunk(0x1234);
    for (int f = 0; f < frames; ++f) b.raw(frame.data(), frame.size());
    put("v.avi", b.bytes());
  }

  std::string answersFor(const std::string& output) { return "y\n" + path("s.wav") + "\n" + output + "\nn\n"; }
};

const char kWriteFailed[] = "error writing output file: ";

TEST_F(RobustnessTest, AFullDeviceIsReportedAndEndsWithStatusOne) {
  // Found at the final flush, and in the middle of the run once the output
  // outgrows its buffer.
  MAKE_DEVICE_NODE(path("full"), 1, 7);
  for (int frames : {1, 30}) {
    putVideo(frames);
    ProgramResult r = convert({path("v.avi")}, answersFor(path("full")));
    EXPECT_EQ(r.exitStatus, 1) << frames;
    const std::string tail = std::string(kWriteFailed) + "No space left on device\r\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << frames;
  }
}

TEST_F(RobustnessTest, AFileSystemThatFillsUpKeepsWhatWasWritten) {
  putVideo(40);
  ProgramResult whole = convert({path("v.avi")}, answersFor(path("whole.tes")));
  ASSERT_EQ(whole.exitStatus, 0);
  const std::vector<uint8_t> expected = readBytes(path("whole.tes"));

  // A small file system where the machine allows mounting one; otherwise a
  // file size limit, which fails writes the same way.
  const std::string small = path("small");
  mkdir(small.c_str(), 0755);
  const bool mounted = mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1200k") == 0;
  ProgramResult r =
      mounted
          ? convert({path("v.avi")}, answersFor(small + "/out.tes"))
          : runProgram("/bin/sh",
                       {"-c", "ulimit -f 1200; exec " + std::string(AVI2TESSRA_BINARY) + " '" + path("v.avi") + "'"},
                       answersFor(small + "/out.tes"));
  std::vector<uint8_t> written = readBytes(small + "/out.tes");
  if (mounted) umount(small.c_str());
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.output.find(kWriteFailed), std::string::npos) << r.output;
  // What reached the disk is the start of the true output, whole records.
  EXPECT_GT(written.size(), 14u);
  EXPECT_EQ((written.size() - 14) % kRecord, 0u) << written.size();
  EXPECT_LT(written.size(), expected.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
}

// Runs a conversion of an endless video on a pseudo-terminal, sends `signal`
// once frames flow, and checks the ending.
class InterruptTest : public RobustnessTest, public ::testing::WithParamInterface<int> {
 protected:
  void stopFrameLoopWith(int signal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    AviParameters p;
    p.totalFrames = 1000000;
    FrameFeeder feeder(path("pipe.avi"), aviHeader(p).bytes(), frameChunk(0x7C00), 1000000);
    RunningProgram program(AVI2TESSRA_BINARY, {path("pipe.avi")}, "", "", "", slave);
    bool answered = false;
    answerPrompts(master, {"y", path("s.wav"), path("out.tes"), "y"}, answered);
    ASSERT_TRUE(answered);
    for (int i = 0; i < 250 && feeder.framesWritten() < 5; ++i) pauseFor(0.02);
    ASSERT_GE(feeder.framesWritten(), 5);
    ASSERT_EQ(kill(program.pid(), signal), 0);
    EXPECT_EQ(program.wait(10), 0);

    // Every record converted reaches the file, and only whole ones.
    const int64_t size = fileSize(path("out.tes"));
    EXPECT_GE(size, 14 + 3 * kRecord);
    EXPECT_EQ((size - 14) % kRecord, 0) << size;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    close(master);
    close(slave);
  }
};

TEST_P(InterruptTest, DuringTheFrameLoopStopsOnARecordBoundary) { stopFrameLoopWith(GetParam()); }

TEST_P(InterruptTest, DuringTheDialogueEndsAtOnce) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  putVideo(1);
  RunningProgram program(AVI2TESSRA_BINARY, {path("v.avi")}, "", "", "", slave);
  bool answered = false;
  std::string screen = answerPrompts(master, {"y"}, answered);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(waitForText(master, "WAV)\r\r\n? ", screen, 10));  // asked for the sound file
  ASSERT_EQ(kill(program.pid(), GetParam()), 0);
  EXPECT_EQ(program.wait(10), 128 + GetParam()) << "ended by the signal";
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(master);
  close(slave);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// The other signals that end a program stop the frame loop the same way.
class OtherSignalTest : public InterruptTest {};
TEST_P(OtherSignalTest, DuringTheFrameLoopStopsOnARecordBoundary) { stopFrameLoopWith(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Signals, OtherSignalTest, ::testing::Values(SIGQUIT, SIGUSR1, SIGALRM));

}  // namespace
