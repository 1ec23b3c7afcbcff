// Every way a run can be stopped or disturbed, each run as a real process on
// a pseudo-terminal: the output ends on a record boundary, the program ends
// within a bound instead of hanging, and the terminal gets its settings back.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BigFrames.h"
#include "ConversionFixture.h"
#include "LiveRun.h"
#include "ScriptedFifoReader.h"
#include "SmallVideo.h"
#include "Tools.h"

namespace {

using big_frames::fileSize;
using big_frames::kRecord;
using big_frames::wholeRecords;

// The first child of `pid`, 0 when it has none.
pid_t childOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// The state letter of a process in /proc: R, S, T (stopped)...
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

class StopTest : public ConversionFixture {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("bash");
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // The converter must not hold the terminal's other end, or closing it
    // here would hang nothing up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    put("s.wav", wavFile(11025, 1, small_video::samples(200000)));
  }
  void TearDown() override {
    program_.reset();
    feeder_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  // Runs the converter on the terminal on `video` and answers its dialogue.
  void startOnTerminal(const std::string& video, const std::string& wav, const std::string& output) {
    program_ = std::make_unique<RunningProgram>(AVI2TESSRA_BINARY, std::vector<std::string>{video}, "", "", "", slave_);
    bool answered = false;
    answerPrompts(master_, {"y", wav, output, "y"}, answered);
    ASSERT_TRUE(answered);
  }

  // A video that gives `frames` frames through a FIFO, then stalls.
  void feedThenStall(int frames) {
    feeder_ = std::make_unique<FrameFeeder>(path("v.avi"), big_frames::videoHeader(1000000),
                                            big_frames::frameChunk(0x7C00), frames, true);
  }

  void expectTerminalAsBefore() {
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before_.c_cc[VTIME]);
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  std::unique_ptr<FrameFeeder> feeder_;
  std::unique_ptr<RunningProgram> program_;
};

// A stop while the video's pipe stalls with its writer still there.
class StalledInputTest : public StopTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StalledInputTest, StopsAtOnceWithTheFramesConverted) {
  feedThenStall(5);
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(path("v.avi"), path("s.wav"), path("out.tes")));
  // The pipe holds less than a frame: with all five taken, four at least
  // have been read whole, and the converter waits for the sixth.
  ASSERT_TRUE(waitUntil([&] { return feeder_->framesWritten() == 5; }));
  const std::string stop = GetParam();
  if (stop == "q") {
    ASSERT_EQ(write(master_, "q", 1), 1);
  } else {
    ASSERT_EQ(kill(program_->pid(), stop == "SIGINT" ? SIGINT : stop == "SIGTERM" ? SIGTERM : SIGHUP), 0);
  }
  EXPECT_EQ(program_->wait(5), 0) << stop;
  const int64_t records = wholeRecords(fileSize(path("out.tes")));
  EXPECT_GE(records, 4) << stop;
  EXPECT_LE(records, 5) << stop;
  expectTerminalAsBefore();
  // A signal's stop is said; "q" is the user's own doing.
  if (stop != "q") {
    std::string screen;
    EXPECT_TRUE(waitForText(master_, "stopped by " + stop + " after", screen, 5)) << screen;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, StalledInputTest, ::testing::Values("SIGINT", "SIGTERM", "SIGHUP", "q"));

TEST_F(StopTest, AStalledSoundPipeDropsTheFrameItCutShort) {
  put("v.avi", big_frames::video(20));
  // The sound of three frames, then nothing more, the writer still there.
  std::vector<uint8_t> sound = wavFile(11025, 1, small_video::samples(3 * 440 + 6));
  FrameFeeder wav(path("s.fifo"), sound, {}, 0, true);
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(path("v.avi"), path("s.fifo"), path("out.tes")));
  // Nothing shows in the frame loop, but the converter waiting on the pipe does.
  ASSERT_TRUE(waitUntil([&] { return waitsInPoll(program_->pid()); }));
  ASSERT_EQ(kill(program_->pid(), SIGINT), 0);
  EXPECT_EQ(program_->wait(5), 0);
  EXPECT_EQ(wholeRecords(fileSize(path("out.tes"))), 3);
  expectTerminalAsBefore();
}

// A reader of the output FIFO that takes some bytes, in reads of the sizes
// given, then stops reading while the converter fills the pipe. Reads that
// end inside a record leave pages partly taken, which a writer that counts
// the pipe's room in bytes gets wrong.
class StalledOutputTest : public StopTest, public ::testing::WithParamInterface<std::vector<int64_t>> {};

TEST_P(StalledOutputTest, EveryRecordReachesTheReaderWhole) {
  put("v.avi", big_frames::video(60));
  ASSERT_EQ(mkfifo(path("out.fifo").c_str(), 0644), 0);
  ScriptedFifoReader reader(path("out.fifo"), GetParam());
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(path("v.avi"), path("s.wav"), path("out.fifo")));
  // Wait until the pipe is as full as the converter will make it.
  ASSERT_TRUE(waitUntil([&] { return reader.received() == reader.scripted() && reader.unread() >= 10 * kRecord; }));
  ASSERT_EQ(kill(program_->pid(), SIGTERM), 0);
  EXPECT_EQ(program_->wait(5), 0);
  reader.drainToTheEnd();
  EXPECT_GE(wholeRecords(reader.received()), 12) << reader.received();
  std::string screen;
  EXPECT_TRUE(waitForText(master_, "the output holds whole records", screen, 5)) << screen;
  expectTerminalAsBefore();
}

INSTANTIATE_TEST_SUITE_P(Readers, StalledOutputTest,
                         ::testing::Values(std::vector<int64_t>{14 + 2 * kRecord},
                                           std::vector<int64_t>{30000, 30000, 7}, std::vector<int64_t>{4095, 1, 4097}));

TEST_F(StopTest, SuspendedThenContinuedItTakesKeysAgain) {
  feeder_ = std::make_unique<FrameFeeder>(path("v.avi"), big_frames::videoHeader(1000000),
                                          big_frames::frameChunk(0x03E0), 1000000);
  // A shell with job control, as at a prompt: the run is its foreground job;
  // once it stops, the shell waits for a line, then brings it back with fg.
  program_ = std::make_unique<RunningProgram>(
      "/bin/bash",
      std::vector<std::string>{"-c", "set -m; \"$0\" '" + path("v.avi") + "'; read line; fg", AVI2TESSRA_BINARY}, "",
      "", "", slave_);
  bool answered = false;
  answerPrompts(master_, {"y", path("s.wav"), path("out.tes"), "y"}, answered);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(waitUntil([&] { return feeder_->framesWritten() >= 3; }));
  const pid_t converter = childOf(program_->pid());
  ASSERT_GT(converter, 0);
  // Ctrl-Z, as typed: the terminal sends SIGTSTP to the job in front.
  ASSERT_EQ(write(master_, "\x1a", 1), 1);
  ASSERT_TRUE(waitUntil([&] { return processState(converter) == 'T'; }))
      << "not stopped: state " << processState(converter);
  expectTerminalAsBefore();  // given back before it stopped
  // The line the shell waits for, then fg; "q" alone, with no Enter, stops it.
  ASSERT_EQ(write(master_, "\r", 1), 1);
  ASSERT_TRUE(waitUntil([&] { return processState(converter) != 'T'; })) << "not continued";
  ASSERT_TRUE(waitUntil([&] {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && (now.c_lflag & ICANON) == 0;
  })) << "the key mode is not taken again";
  ASSERT_EQ(write(master_, "q", 1), 1);
  EXPECT_EQ(program_->wait(5), 0);
  EXPECT_GE(wholeRecords(fileSize(path("out.tes"))), 1);
  expectTerminalAsBefore();
}

TEST_F(StopTest, ARunInTheBackgroundLeavesTheTerminalAloneAndFinishes) {
  put("v.avi", big_frames::video(30));
  put("answers", std::vector<uint8_t>{});
  {
    std::ofstream answers(path("answers"));
    answers << "y\n" << path("s.wav") << "\n" << path("out.tes") << "\ny\n";
  }
  // A shell with job control puts the run in a process group of its own,
  // behind the shell's; its standard error stays the terminal.
  program_ = std::make_unique<RunningProgram>(
      "/bin/bash",
      std::vector<std::string>{
          "-c", "set -m; \"$0\" '" + path("v.avi") + "' < '" + path("answers") + "' > '" + path("log") + "' & wait $!",
          AVI2TESSRA_BINARY},
      "", "", "", slave_);
  EXPECT_EQ(program_->wait(20), 0) << readText(path("log"));
  EXPECT_EQ(wholeRecords(fileSize(path("out.tes"))), 30);
  expectTerminalAsBefore();
}

TEST_F(StopTest, AnswersPastedAheadAreEachTaken) {
  put("v.avi", big_frames::video(3));
  const std::string pasted = "y\r" + path("s.wav") + "\r" + path("out.tes") + "\rn\r";
  ASSERT_EQ(write(master_, pasted.data(), pasted.size()), static_cast<ssize_t>(pasted.size()));
  program_ =
      std::make_unique<RunningProgram>(AVI2TESSRA_BINARY, std::vector<std::string>{path("v.avi")}, "", "", "", slave_);
  EXPECT_EQ(program_->wait(10), 0);
  EXPECT_EQ(wholeRecords(fileSize(path("out.tes"))), 3);
}

TEST_F(StopTest, EndOfInputAtTheFileQuestionsEndsTheRun) {
  put("v.avi", big_frames::video(3));
  const struct {
    const char* name;
    std::vector<std::string> answers;
    const char* question;
  } cases[] = {
      {"Ctrl-D at the sound question", {"y"}, "WAV)\r\r\n? "},
      {"Ctrl-D at the output question", {"y", path("s.wav")}, "output file ? "},
  };
  for (const auto& c : cases) {
    RunningProgram program(AVI2TESSRA_BINARY, {path("v.avi")}, "", "", "", slave_);
    bool answered = false;
    std::string screen = answerPrompts(master_, c.answers, answered);
    ASSERT_TRUE(answered) << c.name;
    ASSERT_TRUE(waitForText(master_, c.question, screen, 10)) << c.name;
    ASSERT_EQ(write(master_, "\x04", 1), 1);
    EXPECT_EQ(program.wait(10), 1) << c.name;
    EXPECT_EQ(fileSize(path("out.tes")), -1) << c.name;
  }
}

TEST_F(StopTest, ATerminalThatHangsUpDuringTheDialogueEndsTheRun) {
  put("v.avi", big_frames::video(3));
  // SIGHUP ignored, as under nohup: only the reads tell that the terminal is gone.
  program_ = std::make_unique<RunningProgram>(
      "/bin/sh", std::vector<std::string>{"-c", "trap '' HUP; exec \"$0\" '" + path("v.avi") + "'", AVI2TESSRA_BINARY},
      "", "", "", slave_);
  bool answered = false;
  std::string screen = answerPrompts(master_, {"y"}, answered);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(waitForText(master_, "WAV)\r\r\n? ", screen, 10));
  close(master_);
  master_ = -1;
  EXPECT_EQ(program_->wait(10), 1);
}

TEST_F(StopTest, AnInterruptBeforeTheConversionKeepsTheOldOutput) {
  put("v.avi", big_frames::video(3));
  const std::vector<uint8_t> old(1000, 0xEE);
  put("out.tes", old);
  program_ =
      std::make_unique<RunningProgram>(AVI2TESSRA_BINARY, std::vector<std::string>{path("v.avi")}, "", "", "", slave_);
  bool answered = false;
  std::string screen = answerPrompts(master_, {"y", path("s.wav"), path("out.tes")}, answered);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(waitForText(master_, "enable dithering (y/n) ? ", screen, 10));
  ASSERT_EQ(kill(program_->pid(), SIGINT), 0);
  EXPECT_EQ(program_->wait(10), 128 + SIGINT);
  EXPECT_TRUE(readBytes(path("out.tes")) == old);
  expectTerminalAsBefore();
}

TEST_F(StopTest, TheAnswersFileIsAnInputAndNeverTheOutput) {
  put("v.avi", big_frames::video(1));
  const std::string answers = "y\n" + path("s.wav") + "\n" + path("answers") + "\n";
  put("answers", std::vector<uint8_t>(answers.begin(), answers.end()));
  // A link of the test's own to the program's standard input, as /dev/stdin is.
  ASSERT_EQ(symlink("/proc/self/fd/0", path("stdin").c_str()), 0);
  for (const std::string& name : {path("answers"), path("stdin")}) {
    const std::string given = "y\n" + path("s.wav") + "\n" + name + "\n";
    put("answers", std::vector<uint8_t>(given.begin(), given.end()));
    ProgramResult r = runProgram(
        "/bin/sh", {"-c", "exec \"$0\" '" + path("v.avi") + "' < '" + path("answers") + "'", AVI2TESSRA_BINARY}, "");
    EXPECT_EQ(r.exitStatus, 1) << name;
    EXPECT_NE(r.output.find("the output file must not be one of the input files!"), std::string::npos) << name;
    EXPECT_EQ(readText(path("answers")), given) << name;
  }
}

}  // namespace
