#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "driver/ConsoleDialogue.h"
#include "driver/ConversionDriver.h"
#include "preview/PreviewWindow.h"

int main(int argc, char** argv) {
  // A closed console must not kill the conversion; its writes just fail.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ConsoleDialogue console(STDIN_FILENO, STDOUT_FILENO);
  PreviewWindow window;
  return runConversion(arguments, console, window);
}
