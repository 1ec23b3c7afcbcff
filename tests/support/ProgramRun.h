#ifndef AVI2TESSRA_TESTS_SUPPORT_PROGRAMRUN_H_
#define AVI2TESSRA_TESTS_SUPPORT_PROGRAMRUN_H_

#include <cstdint>
#include <string>
#include <vector>

struct ProgramResult {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string output;   // standard output and standard error
};

// Runs `program` with `arguments`, `input` as its standard input (a file, not
// a terminal) and no display, in a session of its own so that it has no
// controlling terminal either.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input);

// Runs `program` on a pseudo-terminal with no display, typing each of
// `answers` followed by Enter once the program shows its answer marker.
ProgramResult runInTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& answers);

// What a shell command writes on its standard output, byte for byte.
std::vector<uint8_t> commandOutput(const std::string& command);

#endif  // AVI2TESSRA_TESTS_SUPPORT_PROGRAMRUN_H_
