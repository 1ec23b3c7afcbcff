// The preview window, for real, on a virtual X display: what it shows, and
// the keys typed into it. The video comes through a pipe for as long as a
// test needs it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ExpectedOutput.h"
#include "LiveRun.h"
#include "RiffBuilder.h"
#include "TessraFile.h"
#include "TessraHeaderBytes.h"
#include "TestFiles.h"
#include "Tools.h"

namespace {

constexpr int kHeight = 200;
constexpr int64_t kRecordLength = kHeight * 240 + 440;  // 11025 Hz mono at 25 frames per second
constexpr uint16_t kRed = 0x7C00, kWhite = 0x7FFF, kGreen = 0x03E0;

std::vector<uint8_t> videoHeader() {
  AviParameters p;
  p.totalFrames = 1000000;
  return aviHeader(p).bytes();
}

// Rows 0-99: red in columns 0-159, white in 160-319; rows 100-199 green.
// Stored bottom row first.
std::vector<uint8_t> patternFrame() {
  RiffBuilder chunk;
  chunk.tag("00dc").u32(kHeight * 640);
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < 320; ++x) chunk.u16(y >= 100 ? kGreen : x < 160 ? kRed : kWhite);
  }
  return chunk.bytes();
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("Xvfb", "xdotool", "import");
    ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
    writeBytes(dir_.file("s.wav"), wavFile(11025, 1, std::vector<uint8_t>(1000, 128)));
    writeBytes(dir_.file("answers"), bytesOf("y\n" + dir_.file("s.wav") + "\n" + dir_.file("out.tes") + "\ny\n"));
  }

  static std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

  // Starts a conversion of an endless video; returns once its window,
  // titled `title`, shows.
  void startConversion(const std::string& program = AVI2TESSRA_BINARY, const std::string& title = "avi2tessra") {
    feeder_ = std::make_unique<FrameFeeder>(dir_.file("video.avi"), videoHeader(), patternFrame(), 1000000);
    program_ = std::make_unique<RunningProgram>(program, std::vector<std::string>{dir_.file("video.avi")},
                                                display_.name(), dir_.file("answers"), dir_.file("console"));
    findWindow("^" + title + "$");
    ASSERT_FALSE(window_.empty()) << "no window named avi2tessra appeared; the console showed:\n"
                                  << readText(dir_.file("console"));
  }

  // A video of three pattern frames, "three.avi".
  void writeThreeFrameVideo() {
    AviParameters p;
    p.totalFrames = 3;
    RiffBuilder video = aviHeader(p);
    for (int f = 0; f < 3; ++f) {
      const std::vector<uint8_t> frame = patternFrame();
      video.raw(frame.data(), frame.size());
    }
    writeBytes(dir_.file("three.avi"), video.bytes());
  }

  // Waits up to 10 seconds, while the program runs, for a window whose name
  // matches `pattern`, and keeps its id in window_.
  void findWindow(const std::string& pattern) {
    for (int i = 0; i < 500 && window_.empty() && program_->running(); ++i) {
      pauseFor(0.02);
      window_ = shellOutput(display_.name(), "xdotool search --name '" + pattern + "'");
    }
  }

  // Types `keys` into the window once it has the keyboard focus: on a busy
  // machine the window may show before the focus reaches it, and keys typed
  // before then go nowhere.
  void type(const std::string& keys) {
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!window_.empty() && std::chrono::steady_clock::now() < giveUpAt &&
           shellOutput(display_.name(), "xdotool getwindowfocus") != window_) {
      shellOutput(display_.name(), "xdotool windowfocus " + window_);
      pauseFor(0.05);
    }
    shellOutput(display_.name(), "xdotool type --delay 50 '" + keys + "'");
  }

  // The same of a Tessra file whatever its rows and sound: by its header.
  void expectEndsOnItsOwnRecordBoundary(size_t rows) {
    const TessraFile file = TessraFile::load(dir_.file("out.tes"));
    EXPECT_EQ(file.rowBytes(), rows * 240);
    EXPECT_GT(file.records(), 0u);
    EXPECT_TRUE(file.endsOnARecord()) << "output size " << file.bytes.size();
  }

  void expectEndsOnARecordBoundary() {
    struct stat info;
    ASSERT_EQ(stat(dir_.file("out.tes").c_str(), &info), 0);
    const int64_t size = info.st_size;
    EXPECT_GT(size, 14);
    EXPECT_EQ((size - 14) % kRecordLength, 0) << "output size " << size;
  }

  // What `look` says once it says `wanted`, looked at every 20 ms for 5 s;
  // what it said last when it never did.
  template <typename Look>
  std::string onceItIs(Look look, const std::string& wanted) {
    std::string seen;
    for (int i = 0; i < 250 && seen != wanted; ++i) {
      pauseFor(0.02);
      seen = look();
    }
    return seen;
  }

  // Where the window is and how large, as the X server says now.
  struct Geometry {
    int left = -1, top = -1, width = 0, height = 0;
  };
  Geometry windowGeometry() {
    Geometry g;
    const std::string text = shellOutput(display_.name(), "xdotool getwindowgeometry --shell " + window_);
    std::sscanf(text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.left, &g.top, &g.width, &g.height);
    return g;
  }
  // The box around the window's pixels that `counts` takes, as "WxH: wxh at
  // left,top" within the window, from a screenshot taken now.
  std::string boxOf(const std::function<bool(uint32_t)>& counts) {
    const Geometry g = windowGeometry();
    const Screenshot shot = takeScreenshot(display_.name());
    int left = g.width, top = g.height, right = -1, bottom = -1;
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        if (g.left + x >= shot.width || g.top + y >= shot.height || !counts(shot.at(g.left + x, g.top + y))) continue;
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
    return std::to_string(g.width) + "x" + std::to_string(g.height) + ": " + std::to_string(right - left + 1) + "x" +
           std::to_string(bottom - top + 1) + " at " + std::to_string(left) + "," + std::to_string(top);
  }

  VirtualDisplay display_;
  ScratchDir dir_;
  std::unique_ptr<FrameFeeder> feeder_;
  std::unique_ptr<RunningProgram> program_;
  std::string window_;
};

TEST_F(PreviewWindowTest, ShowsTheEncodedColoursScaledUpAndBlackBelowTheVideo) {
  ASSERT_NO_FATAL_FAILURE(startConversion());
  const auto [left, top, width, height] = windowGeometry();
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);

  // (x, y) in the 320 by 240 picture, and the colour a HAM6 display shows
  // there: column 0 holds a base colour, and every channel is a multiple of 16.
  const struct {
    int x, y;
    uint32_t colour;
  } points[] = {
      {0, 0, 0xA00000},    {5, 0, 0xF00000},     {159, 50, 0xF00000},  {160, 50, 0xF0F0F0},
      {319, 99, 0xF0F0F0}, {0, 100, 0x00A000},   {5, 150, 0x00F000},   {319, 199, 0x00F000},
      {5, 200, 0x000000},  {160, 239, 0x000000}, {319, 220, 0x000000},
  };
  Screenshot shot;
  auto mismatches = [&] {
    int wrong = 0;
    for (const auto& p : points) {
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy) wrong += shot.at(left + 2 * p.x + dx, top + 2 * p.y + dy) != p.colour;
    }
    return wrong;
  };
  for (int i = 0; i < 100; ++i) {
    shot = takeScreenshot(display_.name());
    if (shot.width > 0 && mismatches() == 0) break;
    pauseFor(0.05);
  }
  ASSERT_GT(shot.width, 0);
  for (const auto& p : points) {
    EXPECT_EQ(shot.at(left + 2 * p.x, top + 2 * p.y), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(shot.at(left + 2 * p.x + 1, top + 2 * p.y + 1), p.colour) << p.x << "," << p.y;
  }
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  // The window goes with the program.
  EXPECT_EQ(shellOutput(display_.name(), "xdotool search --name '^avi2tessra$'"), "");
}

TEST_F(PreviewWindowTest, TakesTheFocusAndStopsAtQ) {
  ASSERT_NO_FATAL_FAILURE(startConversion());
  EXPECT_EQ(shellOutput(display_.name(), "xdotool getwindowfocus"), window_);
  type("xq");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  expectEndsOnARecordBoundary();
}

TEST_F(PreviewWindowTest, UpperCaseQAndACloseRequestDoNotStop) {
  ASSERT_NO_FATAL_FAILURE(startConversion());
  type("Q");
  shellOutput(display_.name(), std::string(AVI2TESSRA_TOOLS) + "/send_close_request " + window_);
  // The keys are queued in order; once the conversion has taken a good many
  // frames more, it has polled them all, and it still runs.
  const int framesBefore = feeder_->framesWritten();
  for (int i = 0; i < 500 && program_->running() && feeder_->framesWritten() < framesBefore + 30; ++i) pauseFor(0.02);
  EXPECT_GE(feeder_->framesWritten(), framesBefore + 30);
  ASSERT_TRUE(program_->running()) << readText(dir_.file("console"));
  EXPECT_EQ(shellOutput(display_.name(), "xdotool search --name '^avi2tessra$'"), window_);
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  expectEndsOnARecordBoundary();
}

TEST_F(PreviewWindowTest, IsTitledWithTheProgramNameWithoutDirectoryOrExtension) {
  const std::string renamed = dir_.file("my.tool.exe");
  ASSERT_EQ(std::system(("cp " + std::string(AVI2TESSRA_BINARY) + " '" + renamed + "'").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(startConversion(renamed, "my[.]tool"));
  EXPECT_EQ(shellOutput(display_.name(), "xdotool getwindowname " + window_), "my.tool");
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
}

TEST_F(PreviewWindowTest, AnUnreachableDisplayConvertsTheSameWithoutAWordAboutIt) {
  writeThreeFrameVideo();
  RunningProgram program(AVI2TESSRA_BINARY, {dir_.file("three.avi")}, ":4093", dir_.file("answers"),
                         dir_.file("console"));
  EXPECT_EQ(program.wait(20), 0);
  const std::string console = readText(dir_.file("console"));
  const std::string tail = "output file enable dithering (y/n) ";
  ASSERT_GE(console.size(), tail.size());
  EXPECT_EQ(console.substr(console.size() - tail.size()), tail) << console;
  EXPECT_EQ(readBytes(dir_.file("out.tes")).size(), 14u + 3 * kRecordLength);
}

// Without a display the console keyboard serves the key poll: here a
// pseudo-terminal that is the converter's standard input and output.
TEST_F(PreviewWindowTest, WithoutADisplayQOnTheTerminalStopsAndTheTerminalIsRestored) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  feeder_ = std::make_unique<FrameFeeder>(dir_.file("video.avi"), videoHeader(), patternFrame(), 1000000);
  program_ = std::make_unique<RunningProgram>(AVI2TESSRA_BINARY, std::vector<std::string>{dir_.file("video.avi")}, "",
                                              "", "", slave);
  bool answered = false;
  answerPrompts(master, {"y", dir_.file("s.wav"), dir_.file("out.tes"), "y"}, answered);
  ASSERT_TRUE(answered);
  // Let the frame loop start, then press q on the terminal.
  for (int i = 0; i < 200 && feeder_->framesWritten() < 3; ++i) pauseFor(0.02);
  ASSERT_GE(feeder_->framesWritten(), 3);
  ASSERT_EQ(write(master, "q", 1), 1);
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  expectEndsOnARecordBoundary();

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  close(master);
  close(slave);
}

TEST_F(PreviewWindowTest, QOnTheTerminalStopsWhileTheWindowIsOpen) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  feeder_ = std::make_unique<FrameFeeder>(dir_.file("video.avi"), videoHeader(), patternFrame(), 1000000);
  program_ = std::make_unique<RunningProgram>(AVI2TESSRA_BINARY, std::vector<std::string>{dir_.file("video.avi")},
                                              display_.name(), "", "", slave);
  bool answered = false;
  answerPrompts(master, {"y", dir_.file("s.wav"), dir_.file("out.tes"), "y"}, answered);
  ASSERT_TRUE(answered);
  findWindow("^avi2tessra$");
  ASSERT_FALSE(window_.empty());
  ASSERT_EQ(write(master, "q", 1), 1);
  EXPECT_EQ(program_->wait(10), 0);
  expectEndsOnARecordBoundary();
  close(master);
  close(slave);
}

TEST_F(PreviewWindowTest, LosingTheDisplayMidRunLeavesTheConversionGoing) {
  ASSERT_NO_FATAL_FAILURE(startConversion());
  display_.kill();
  // The window's thread (which runs at a lower priority) finds the display
  // gone at its next call, and says so.
  const std::string lost = "the preview window's display was lost; the conversion goes on without it\n";
  for (int i = 0; i < 500 && readText(dir_.file("console")).find(lost) == std::string::npos; ++i) pauseFor(0.02);
  // The conversion still takes frames after the display is gone.
  const int framesBefore = feeder_->framesWritten();
  for (int i = 0; i < 500 && feeder_->framesWritten() < framesBefore + 20; ++i) pauseFor(0.02);
  EXPECT_GE(feeder_->framesWritten(), framesBefore + 20);
  ASSERT_TRUE(program_->running());
  ASSERT_EQ(kill(program_->pid(), SIGTERM), 0);
  EXPECT_EQ(program_->wait(10), 0);
  expectEndsOnARecordBoundary();
  const std::string console = readText(dir_.file("console"));
  EXPECT_NE(console.find(lost), std::string::npos) << console;
}

TEST_F(PreviewWindowTest, LosingTheDisplayDuringTheDialogueConvertsAllTheSame) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  writeThreeFrameVideo();
  program_ = std::make_unique<RunningProgram>(AVI2TESSRA_BINARY, std::vector<std::string>{dir_.file("three.avi")},
                                              display_.name(), "", "", slave);
  bool answered = false;
  std::string screen = answerPrompts(master, {"y"}, answered);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(waitForText(master, "WAV)\r\r\n? ", screen, 10));
  // Connected to the display (a socket among its files) before it goes.
  auto connected = [&] {
    std::string fds = shellOutput("", "ls -l /proc/" + std::to_string(program_->pid()) + "/fd");
    return fds.find("socket:") != std::string::npos;
  };
  for (int i = 0; i < 500 && !connected(); ++i) pauseFor(0.02);
  ASSERT_TRUE(connected());
  display_.kill();
  const std::string sound = dir_.file("s.wav") + "\r";
  ASSERT_EQ(write(master, sound.data(), sound.size()), static_cast<ssize_t>(sound.size()));
  answerPrompts(master, {dir_.file("out.tes"), "y"}, answered);
  ASSERT_TRUE(answered);
  EXPECT_EQ(program_->wait(10), 0);
  EXPECT_EQ(readBytes(dir_.file("out.tes")).size(), 14u + 3 * kRecordLength);
  close(master);
  close(slave);
}

// A file whose frame k shows base colour k % 16 on its left half and
// k / 16 % 16 on its right: every frame of the first 256 tells its number.
std::vector<uint8_t> numberedFrames(int frames) {
  std::vector<uint8_t> bytes = tessraHeaderBytes({440, 324, 1, 200});
  for (int k = 0; k < frames; ++k) {
    std::vector<uint8_t> codes(320, static_cast<uint8_t>(k % 16));
    std::fill(codes.begin() + 160, codes.end(), static_cast<uint8_t>(k / 16 % 16));
    const std::vector<uint8_t> row = referencePlanes(codes);
    for (int y = 0; y < 200; ++y) bytes.insert(bytes.end(), row.begin(), row.end());
    bytes.insert(bytes.end(), 440, 0);
  }
  return bytes;
}

// The frame number a screenshot shows at (x, y) of the picture, -1 when its
// colours are no base colours.
int shownFrame(const Screenshot& shot, int left, int top) {
  auto baseIndex = [](uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
      const int bright = i & 8 ? 5 : 0;
      const uint32_t r = (bright + (i & 4 ? 10 : 0)) * 17, g = (bright + (i & 2 ? 10 : 0)) * 17,
                     b = (bright + (i & 1 ? 10 : 0)) * 17;
      if (rgb == (r << 16 | g << 8 | b)) return i;
    }
    return -1;
  };
  const int low = baseIndex(shot.at(left + 100, top + 100)), high = baseIndex(shot.at(left + 500, top + 100));
  return low < 0 || high < 0 ? -1 : high * 16 + low;
}

class TessraPlayTest : public PreviewWindowTest {
 protected:
  // Starts playing 250 numbered frames (10 s); returns once the window shows.
  // The sound goes to SDL's `audioDriver`.
  void startPlaying(const char* audioDriver = "dummy", std::vector<std::string> options = {}) {
    writeBytes(dir_.file("n.tes"), numberedFrames(250));
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    started_ = std::chrono::steady_clock::now();
    std::vector<std::string> arguments = {"play", dir_.file("n.tes")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    program_ = std::make_unique<RunningProgram>(TESSRA_BINARY, arguments, display_.name(), "", dir_.file("console"));
    unsetenv("SDL_AUDIODRIVER");
    findWindow("^tessra - ");
    ASSERT_FALSE(window_.empty()) << readText(dir_.file("console"));
  }
  // The window may still be moving into place: asked where it is each time.
  int frameNow() {
    const Geometry g = windowGeometry();
    return shownFrame(takeScreenshot(display_.name()), g.left, g.top);
  }
  // The frame shown once it is `frame` or later, looked at every 20 ms at
  // most `looks` times; what was shown last when it never got there.
  int frameOnceAtLeast(int frame, int looks) {
    int seen = -1;
    for (int i = 0; i < looks && seen < frame; ++i) {
      pauseFor(0.02);
      seen = frameNow();
    }
    return seen;
  }
  double secondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

  std::chrono::steady_clock::time_point started_;
};

TEST_F(TessraPlayTest, PlaysAtTrueSpeedPausesStepsAndQuits) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  // Frames go by, never faster than 25 a second.
  const int seen = frameOnceAtLeast(10, 200);
  ASSERT_GE(seen, 10) << "still at frame " << seen << " after " << secondsSinceStart() << " s\n"
                      << readText(dir_.file("console"));
  EXPECT_LE(seen, secondsSinceStart() * 25.2 + 2) << "faster than the sound's clock";
  type(" ");
  // Paused: the frame stays.
  int paused = -1;
  for (int i = 0; i < 100; ++i) {
    const int before = frameNow();
    pauseFor(0.3);
    if (before >= 0 && frameNow() == before) {
      paused = before;
      break;
    }
  }
  ASSERT_GE(paused, seen) << "no pause";
  EXPECT_LE(paused, secondsSinceStart() * 25.2 + 2);
  shellOutput(display_.name(), "xdotool key --window " + window_ + " Right");
  int stepped = -1;
  for (int i = 0; i < 100 && stepped != paused + 1; ++i) {
    pauseFor(0.02);
    stepped = frameNow();
  }
  EXPECT_EQ(stepped, paused + 1);
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
}

// A sound device that stops taking sound (here SDL's file driver writing to
// a FIFO whose reader never reads: it stalls once the pipe is full) must not
// freeze the picture: it goes on at the time played, and q still quits.
TEST_F(TessraPlayTest, APictureGoesOnWhenTheSoundDeviceStalls) {
  const std::string fifo = dir_.file("sound.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);  // a tenth of a second of sound fills it
  setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  startPlaying("disk");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  const int seen = frameOnceAtLeast(50, 500);
  EXPECT_GE(seen, 50) << "still at frame " << seen << " after " << secondsSinceStart() << " s\n"
                      << readText(dir_.file("console"));
  EXPECT_LE(seen, secondsSinceStart() * 25.2 + 2) << "faster than the time played";
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  close(reader);
}

// The keys of a video player: arrows seek, --loop comes round again; the
// keys are in the window's title.
TEST_F(TessraPlayTest, ArrowsSeekAndLoopingComesRound) {
  ASSERT_NO_FATAL_FAILURE(startPlaying("dummy", {"--loop"}));
  EXPECT_NE(shellOutput(display_.name(), "xdotool getwindowname " + window_).find("space pause, arrows seek"),
            std::string::npos);
  const int before = frameOnceAtLeast(5, 500);
  ASSERT_GE(before, 5) << readText(dir_.file("console"));
  // Five seconds on: 125 frames.
  shellOutput(display_.name(), "xdotool key --window " + window_ + " Right");
  const int after = frameOnceAtLeast(before + 100, 200);
  EXPECT_GE(after, before + 100);
  EXPECT_LT(after, before + 150);
  // A minute on is past the end of these 10 s: the last frame, then round
  // to the first ones again.
  shellOutput(display_.name(), "xdotool key --window " + window_ + " Up");
  int seen = frameOnceAtLeast(240, 200);
  EXPECT_GE(seen, 240);
  for (int i = 0; i < 300 && (seen < 0 || seen >= 100); ++i) {
    pauseFor(0.02);
    seen = frameNow();
  }
  EXPECT_GE(seen, 0);
  EXPECT_LT(seen, 100) << "not round again";
  // Paused, a minute back from there is the first frame.
  type(" ");
  shellOutput(display_.name(), "xdotool key --window " + window_ + " Down");
  int back = -1;
  for (int i = 0; i < 200 && back != 0; ++i) {
    pauseFor(0.02);
    back = frameNow();
  }
  EXPECT_EQ(back, 0);
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
}

// Full screen is the window manager's to give, so one runs here: f asks for
// the whole display and gets it, f again gives the window back.
TEST_F(TessraPlayTest, FTogglesFullScreen) {
  REQUIRE_TOOLS("openbox", "xprop");
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  RunningProgram windowManager("/usr/bin/openbox", {"--sm-disable"}, display_.name(), "", dir_.file("openbox.log"));
  // Managed once the manager has put its frame round the window.
  bool managed = false;
  for (int i = 0; i < 500 && !managed; ++i) {
    pauseFor(0.02);
    managed =
        shellOutput(display_.name(), "xprop -id " + window_ + " _NET_FRAME_EXTENTS").find("=") != std::string::npos;
  }
  ASSERT_TRUE(managed) << readText(dir_.file("openbox.log"));
  auto windowSize = [&] {
    const Geometry g = windowGeometry();
    return std::to_string(g.width) + " " + std::to_string(g.height);
  };
  const std::string windowed = windowSize();
  const std::string screen = shellOutput(display_.name(), "xdotool getdisplaygeometry");
  ASSERT_NE(windowed, screen);
  type("f");
  EXPECT_EQ(onceItIs(windowSize, screen), screen);
  type("f");
  EXPECT_EQ(onceItIs(windowSize, windowed), windowed);
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
}

// The window is sized by the file's own picture, not a canvas of 240 rows:
// a 180-row picture fills a 640 by 360 window, and a window resized to 1000
// by 700 shows it three times as large (960 by 540), centred.
TEST_F(TessraPlayTest, ThePictureFillsItsWindowCentredAtTheLargestWholeFactor) {
  std::vector<uint8_t> bytes = tessraHeaderBytes({440, 324, 1, 180});
  const std::vector<uint8_t> white = referencePlanes(std::vector<uint8_t>(320, 15));
  for (int k = 0; k < 250; ++k) {
    for (int y = 0; y < 180; ++y) bytes.insert(bytes.end(), white.begin(), white.end());
    bytes.insert(bytes.end(), 440, 0);
  }
  writeBytes(dir_.file("w.tes"), bytes);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  program_ =
      std::make_unique<RunningProgram>(TESSRA_BINARY, std::vector<std::string>{"play", dir_.file("w.tes"), "--loop"},
                                       display_.name(), "", dir_.file("console"));
  unsetenv("SDL_AUDIODRIVER");
  findWindow("^tessra - ");
  ASSERT_FALSE(window_.empty()) << readText(dir_.file("console"));
  // The white part of the window.
  auto whiteBox = [&] { return boxOf([](uint32_t pixel) { return pixel == 0xFFFFFF; }); };
  EXPECT_EQ(onceItIs(whiteBox, "640x360: 640x360 at 0,0"), "640x360: 640x360 at 0,0");
  // Where all of it is on the screen, which a screenshot shows.
  shellOutput(display_.name(), "xdotool windowmove " + window_ + " 0 0 windowsize " + window_ + " 1000 700");
  EXPECT_EQ(onceItIs(whiteBox, "1000x700: 960x540 at 20,80"), "1000x700: 960x540 at 20,80");
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
}

// Without a sound device: one line in the program's words, none of the
// sound libraries' own, and the picture at its true speed all the same.
// ALSA is made to fail with a configuration of nothing, whatever the
// machine's sound card.
TEST_F(TessraPlayTest, WithoutASoundDeviceItSaysSoInOneLineAndPlaysOn) {
  writeBytes(dir_.file("empty.conf"), {});
  setenv("ALSA_CONFIG_PATH", dir_.file("empty.conf").c_str(), 1);
  for (const char* driver : {"alsa", "no-such-driver"}) {
    SCOPED_TRACE(driver);
    window_.clear();
    ASSERT_NO_FATAL_FAILURE(startPlaying(driver));
    const int seen = frameOnceAtLeast(10, 200);
    EXPECT_GE(seen, 10) << "still at frame " << seen << " after " << secondsSinceStart() << " s";
    EXPECT_LE(seen, secondsSinceStart() * 25.2 + 2) << "faster than the sound's clock";
    type("q");
    ASSERT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
    const std::string said = readText(dir_.file("console"));
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line:\n" << said;
    EXPECT_EQ(said.rfind("tessra: play: no sound device could be opened (", 0), 0u) << said;
    EXPECT_NE(said.find("); the picture plays at its true speed without sound (SDL_AUDIODRIVER chooses another: "
                        "pulseaudio, pipewire, alsa)\n"),
              std::string::npos)
        << said;
  }
  unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(TessraPlayTest, TheCloseButtonQuits) {
  ASSERT_NO_FATAL_FAILURE(startPlaying());
  // Once a frame shows, the window's events are being served.
  for (int i = 0; i < 500 && frameNow() < 0; ++i) pauseFor(0.02);
  shellOutput(display_.name(), std::string(AVI2TESSRA_TOOLS) + "/send_close_request " + window_);
  EXPECT_EQ(program_->wait(30), 0) << readText(dir_.file("console"));
}

TEST_F(PreviewWindowTest, TessraConvertShowsItsPreviewAndStopsAtQ) {
  // An endless video through a pipe: still converting when the window shows.
  feeder_ = std::make_unique<FrameFeeder>(dir_.file("video.avi"), videoHeader(), patternFrame(), 1000000);
  program_ = std::make_unique<RunningProgram>(
      TESSRA_BINARY, std::vector<std::string>{"convert", dir_.file("video.avi"), dir_.file("out.tes"), "--preview"},
      display_.name(), "", dir_.file("console"));
  findWindow("^tessra$");
  ASSERT_FALSE(window_.empty()) << readText(dir_.file("console"));
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  expectEndsOnItsOwnRecordBoundary(200);
}

// tessra convert's window keeps its size (640 by 480) but centres the
// picture's own rows in it, as tessra play does: 180 rows (cropped to fill
// the width) twice as large fill rows 60 to 419; resized to 1000 by 700 they are three times as
// large, centred. (avi2tessra keeps its 240-row canvas, above.)
TEST_F(PreviewWindowTest, TessraConvertCentresItsPictureAsThePlayerDoes) {
  feeder_ = std::make_unique<FrameFeeder>(dir_.file("video.avi"), videoHeader(), patternFrame(), 1000000);
  program_ =
      std::make_unique<RunningProgram>(TESSRA_BINARY,
                                       std::vector<std::string>{"convert", dir_.file("video.avi"), dir_.file("out.tes"),
                                                                "--preview", "--height", "180", "--fit", "crop"},
                                       display_.name(), "", dir_.file("console"));
  findWindow("^tessra$");
  ASSERT_FALSE(window_.empty()) << readText(dir_.file("console"));
  // The part of the window that is not black: the pattern has no black in it.
  auto pictureBox = [&] { return boxOf([](uint32_t pixel) { return pixel != 0; }); };
  EXPECT_EQ(onceItIs(pictureBox, "640x480: 640x360 at 0,60"), "640x480: 640x360 at 0,60");
  shellOutput(display_.name(), "xdotool windowmove " + window_ + " 0 0 windowsize " + window_ + " 1000 700");
  EXPECT_EQ(onceItIs(pictureBox, "1000x700: 960x540 at 20,80"), "1000x700: 960x540 at 20,80");
  type("q");
  EXPECT_EQ(program_->wait(10), 0) << readText(dir_.file("console"));
  expectEndsOnItsOwnRecordBoundary(180);
}

}  // namespace
