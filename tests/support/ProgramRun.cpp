/*
 * Runs a program to its end, or a shell command, and hands back what it wrote. With plain files
 * for input and output, the child is simply awaited and its output file read afterwards. On a
 * pseudo-terminal, the output is read while the program runs, since its prompts decide when each
 * answer is typed. Both ways share the same exec step and the same deadline for reaping the child.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "TestFiles.h"

namespace {

// Called in the forked child, so dropping the display variables leaves the test's own environment
// alone. It never returns: a failed exec ends the child with status 127.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& arguments) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A program that has not ended after this long hangs: it is killed, and the
// test fails on its status.
constexpr auto kRunDeadline = std::chrono::seconds(60);

int waitWithDeadline(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kRunDeadline;
  int status = 0;
  // With WNOHANG, 0 means the child still runs, so the loop ends once it has been reaped.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The killed child is reaped too, so that no zombie stays behind.
      waitpid(child, nullptr, 0);
      ADD_FAILURE() << "the program did not end within " << kRunDeadline.count() << " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exitStatusOf(status);
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input) {
  ScratchDir scratch;
  const std::string inputPath = scratch.file("stdin");
  const std::string outputPath = scratch.file("stdout");
  writeBytes(inputPath, std::vector<uint8_t>(input.begin(), input.end()));

  pid_t child = fork();
  if (child == 0) {
    setsid();
    int in = open(inputPath.c_str(), O_RDONLY);
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execProgram(program, arguments);
  }
  // Braced initialisers are evaluated left to right, so the output is read only after the program
  // has ended. The scratch directory lives until the return.
  return ProgramResult{waitWithDeadline(child), readText(outputPath)};
}

ProgramResult runInTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& answers) {
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) execProgram(program, arguments);

  ProgramResult result;
  size_t answered = 0;
  size_t searchFrom = 0;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    // The limit is 20 seconds without new output, not 20 seconds for the whole run.
    if (poll(&ready, 1, 20000) <= 0) {
      kill(child, SIGKILL);  // hung: the missing output fails the test
      break;
    }
    char chunk[4096];
    ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;  // EIO once the program has closed the terminal
    result.output.append(chunk, static_cast<size_t>(got));
    // Searches the whole output from the last marker on, so a marker split between reads is found,
    // and each one takes a single answer. Once the answers run out, the output is still collected.
    for (size_t at; answered < answers.size() && (at = result.output.find("? ", searchFrom)) != std::string::npos;) {
      searchFrom = at + 2;
      std::string typed = answers[answered++] + "\r";
      if (write(master, typed.data(), typed.size()) < 0) break;
    }
  }
  // Waiting comes after the reading loop, because a program whose terminal output nobody reads
  // could block and never end. A child killed above gives -1.
  result.exitStatus = waitWithDeadline(child);
  close(master);
  return result;
}

std::vector<uint8_t> commandOutput(const std::string& command) {
  std::vector<uint8_t> bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return bytes;
  uint8_t buffer[65536];
  // Reads by count rather than by line, so zero bytes in binary output are kept.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  pclose(pipe);
  return bytes;
}
