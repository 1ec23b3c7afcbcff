// avi2tessra: an uncompressed AVI and an 8-bit WAV into a Tessra file,
// through a console dialogue, with a live preview window.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/ConsoleDialogue.h"
#include "driver/ConversionDriver.h"
#include "run/ProcessStart.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // All arguments name the video; this one alone asks for the version.
  if (arguments.size() == 1 && arguments[0] == "--version") return std::puts("avi2tessra " AVI2TESSRA_VERSION), 0;
  runConvertingProcess(programTitle(argv[0]), true, [&arguments](Preview& preview) {
    ConsoleDialogue console(STDIN_FILENO, STDOUT_FILENO);
    return runConversion(arguments, console, preview);
  });
}
