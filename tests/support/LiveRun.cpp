/*
 * Starts child processes for a test and lets it watch and steer them. VirtualDisplay and
 * RunningProgram each fork a child, keep its pid and reap it with waitpid; the display's name is
 * what RunningProgram, shellOutput and takeScreenshot take to reach that server. FrameFeeder
 * instead runs a thread that writes into a named pipe, steered through atomics it shares with the
 * test.
 */
#include "LiveRun.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ProgramRun.h"

namespace {

// write() may take only part of the bytes, so the rest is offered again from `done` on. False
// means an error, such as the reader having gone.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = write(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(pipeFds[0]);
    const int log = open(log_.file("xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    std::string fd = std::to_string(pipeFds[1]);
    // Without -noreset the server resets whenever its last client leaves,
    // refusing connections meanwhile.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's copy of the writing end has to go, or the read below would never see the pipe end
  // if Xvfb died without giving a number.
  close(pipeFds[1]);
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void VirtualDisplay::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // The pid is reaped and may be given to another process, so the destructor and a second kill()
  // must find nothing to signal.
  pid_ = -1;
}

FrameFeeder::FrameFeeder(const std::string& pipePath, std::vector<uint8_t> header, std::vector<uint8_t> frame,
                         int maxFrames, bool holdOpen)
    : pipePath_(pipePath), limit_(maxFrames), holdOpen_(holdOpen) {
  // With the signal ignored, for the whole test process, a write to a pipe without readers fails
  // with EPIPE and ends the feeder instead of killing the tests.
  std::signal(SIGPIPE, SIG_IGN);
  mkfifo(pipePath.c_str(), 0644);
  thread_ = std::thread([this, pipePath, header = std::move(header), frame = std::move(frame)] {
    int fd = open(pipePath.c_str(), O_WRONLY);
    if (fd < 0) return;
    if (writeAll(fd, header)) {
      while (!stop_) {
        // The limit is read afresh each round: held open with 5 frames written and a limit of 5,
        // the thread idles, and allow(8) makes it write 3 more.
        if (written_ < limit_) {
          if (!writeAll(fd, frame)) break;
          ++written_;
        } else if (!holdOpen_) {
          break;
        } else {
          pauseFor(0.005);
        }
      }
    }
    close(fd);
    done_ = true;
  });
}

FrameFeeder::~FrameFeeder() {
  stop_ = true;
  // A converter that never opened the pipe leaves the feeder waiting in
  // open(): a reader of our own lets it through, and closing it again ends
  // any write.
  while (!done_) {
    int reader = open(pipePath_.c_str(), O_RDONLY | O_NONBLOCK);
    pauseFor(0.01);
    if (reader >= 0) close(reader);
  }
  thread_.join();
  unlink(pipePath_.c_str());
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& display, const std::string& stdinPath, const std::string& stdoutPath,
                               int terminal) {
  pid_ = fork();
  if (pid_ != 0) return;
  // TIOCSCTTY below works only for a session leader without a controlling terminal, which setsid()
  // makes of the child.
  setsid();
  if (terminal >= 0) {
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
  } else {
    int in = -1;
    if (stdinPath.empty()) {
      // Nothing to read: a pipe whose writing end is already closed.
      int ends[2];
      if (pipe(ends) == 0) {
        close(ends[1]);
        in = ends[0];
      }
    } else {
      in = open(stdinPath.c_str(), O_RDONLY);
    }
    int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    // Both outputs share one open file and its offset, so neither overwrites the other.
    dup2(out, STDERR_FILENO);
  }
  unsetenv("WAYLAND_DISPLAY");
  if (display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails. _exit leaves out the exit handlers and the unflushed output
  // that fork copied from the test.
  _exit(127);
}

RunningProgram::~RunningProgram() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool RunningProgram::running() {
  if (exited_) return false;
  int status = 0;
  // Reaps the child at most once; later calls answer from exited_. An exit with 3 gives 3, an end
  // by SIGKILL (9) gives 137.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  return !exited_;
}

int RunningProgram::wait(double seconds) {
  for (double waited = 0; running() && waited < seconds; waited += 0.02) pauseFor(0.02);
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
    status_ = -1;
  }
  return status_;
}

std::string answerPrompts(int master, const std::vector<std::string>& answers, bool& ok) {
  std::string screen;
  size_t answered = 0, searchFrom = 0;
  ok = true;
  while (answered < answers.size()) {
    pollfd ready{master, POLLIN, 0};
    char chunk[1024];
    ssize_t got = poll(&ready, 1, 10000) == 1 ? read(master, chunk, sizeof chunk) : -1;
    if (got <= 0) {
      ok = false;
      break;
    }
    screen.append(chunk, static_cast<size_t>(got));
    // The search covers all that was shown, so a marker split between two reads is found, and
    // searchFrom keeps one from being answered twice: "Go? " matches at 2 and the next search
    // starts at 4.
    for (size_t at; answered < answers.size() && (at = screen.find("? ", searchFrom)) != std::string::npos;) {
      searchFrom = at + 2;
      std::string typed = answers[answered++] + "\r";
      if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) ok = false;
    }
  }
  return screen;
}

bool waitForText(int master, const std::string& text, std::string& screen, double seconds) {
  // One deadline covers all the reads, so a program that keeps showing other text cannot prolong
  // the wait, as it can in answerPrompts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (screen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
    char chunk[1024];
    ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) return false;
    screen.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

std::string shellOutput(const std::string& display, const std::string& command, bool trim) {
  // What the tools complain of (xdotool, polled, about windows not there
  // yet) is kept out of the test's log, in a file of the suite's own.
  static const ScratchDir complaints;
  const std::vector<uint8_t> bytes =
      commandOutput("DISPLAY=" + display + " " + command + " 2>>'" + complaints.file("stderr") + "'");
  std::string output(bytes.begin(), bytes.end());
  while (trim && !output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

// The image is fetched untrimmed, because its last pixel bytes may happen to equal a line end or a
// blank.
Screenshot takeScreenshot(const std::string& display) {
  // A binary PPM: "P6", width, height, 255, then the pixels.
  std::string ppm = shellOutput(display, "import -silent -window root -depth 8 ppm:-", false);
  Screenshot shot;
  int maxValue = 0;
  int headerLength = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &shot.width, &shot.height, &maxValue, &headerLength) != 3) {
    return Screenshot{};
  }
  // One whitespace byte separates 255 from the pixels. With "P6", "1024 768" and "255" on lines of
  // their own, headerLength is 15 and the 2359296 pixel bytes start at 16.
  size_t start = static_cast<size_t>(headerLength) + 1;
  size_t size = static_cast<size_t>(shot.width) * shot.height * 3;
  if (ppm.size() < start + size) return Screenshot{};
  shot.rgb.assign(ppm.begin() + start, ppm.begin() + start + size);
  return shot;
}

bool waitsInPoll(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    // For a blocked thread this begins with the number of its system call; for a running one it
    // says "running", which does not parse as a number.
    std::ifstream syscall(task.path() / "syscall");
    long number = -1;
    if (syscall >> number && number == SYS_poll) return true;
  }
  return false;
}

void pauseFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
