#ifndef AVI2TESSRA_TESTS_SUPPORT_LIVERUN_H_
#define AVI2TESSRA_TESTS_SUPPORT_LIVERUN_H_

// Support for tests that interact with a running converter: a virtual X
// display, a video fed through a pipe for as long as the test needs, and the
// converter running in the background.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"

// Lets `seconds` pass: a step of a poll that has its own deadline.
void pauseFor(double seconds);

// Polls `condition` every 10 ms until it holds or `seconds` pass; false
// when it never held.
template <typename Condition>
bool waitUntil(Condition condition, double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True when a thread of `pid` waits in poll(), as the converter does only
// on a stalled pipe.
bool waitsInPoll(pid_t pid);

// An Xvfb server on a display number of its own, stopped on destruction.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  bool ready() const { return !name_.empty(); }
  // Kills the server at once, as a crash or a closed session would.
  void kill();
  const std::string& name() const { return name_; }  // such as ":3"

 private:
  ScratchDir log_;  // what the server says, out of the test's log
  pid_t pid_ = -1;
  std::string name_;
};

// Writes `header`, then `frame` again and again, into a named pipe that the
// converter reads as its video, until the converter stops reading or
// `maxFrames` have been written; then closes the pipe, or, with `holdOpen`,
// keeps it open without writing (a stalled source) until allow() lets more
// frames through or release() closes it.
class FrameFeeder {
 public:
  FrameFeeder(const std::string& pipePath, std::vector<uint8_t> header, std::vector<uint8_t> frame, int maxFrames,
              bool holdOpen = false);
  ~FrameFeeder();
  int framesWritten() const { return written_; }
  // Lets the frames up to `maxFrames` in all through.
  void allow(int maxFrames) { limit_ = maxFrames; }
  // Closes the pipe once the frames allowed are written.
  void release() { holdOpen_ = false; }

 private:
  std::string pipePath_;
  std::thread thread_;
  std::atomic<int> written_{0};
  std::atomic<int> limit_;
  std::atomic<bool> holdOpen_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
};

// The converter running in the background, with its standard input and
// output in files (an empty `stdinPath`: nothing to read, an empty pipe).
// `display` is the DISPLAY to give it, empty for none.
// `terminal`, when not -1, is a pseudo-terminal slave that becomes its
// controlling terminal and its standard input, output and error.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& display,
                 const std::string& stdinPath, const std::string& stdoutPath, int terminal = -1);
  ~RunningProgram();
  bool running();
  pid_t pid() const { return pid_; }
  // Waits up to `seconds` for the end: the exit status, 128 + the signal
  // that ended it, or -1 when it had to be killed.
  int wait(double seconds);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
};

// Reads what a program shows on the pseudo-terminal `master` and types each
// of `answers`, with Enter, once its answer marker appears. Returns what was
// shown; false in `ok` when the terminal closed first or nothing new showed
// for 10 seconds.
std::string answerPrompts(int master, const std::vector<std::string>& answers, bool& ok);

// Reads what shows on `master` until `text` appears in it or `seconds` pass;
// true when it appeared. What was read is added to `screen`.
bool waitForText(int master, const std::string& text, std::string& screen, double seconds);

// Runs a shell command with DISPLAY set; its standard output, with trailing
// blanks and line ends removed when `trim` is set.
std::string shellOutput(const std::string& display, const std::string& command, bool trim = true);

// The screen of `display` as 8-bit RGB, width times height times 3 bytes.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};
Screenshot takeScreenshot(const std::string& display);

#endif  // AVI2TESSRA_TESTS_SUPPORT_LIVERUN_H_
