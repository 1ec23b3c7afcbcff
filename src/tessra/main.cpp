// tessra: looks at, checks, exports and plays Tessra files, and makes them.

#include <cstdio>
#include <string>
#include <vector>

#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

namespace {

// Picks the command named by the first argument and hands it the remaining ones; what the command
// returns becomes the exit status. Help and version are answered here, and an unknown word gets an
// error with the nearest command name, if there is one.
const char kHelp[] =
    "usage: tessra COMMAND [ARGUMENTS]\n"
    "\n"
    "  info FILE...          the header, timing and soundness of each file\n"
    "  export FILE OUT       a video or animation (OUT.mp4, .webm, .gif...) to\n"
    "                        show anywhere, or the frames as PNG pictures and\n"
    "                        the sound as WAV into a folder\n"
    "  sheet FILE OUT.png    a contact sheet of the file's frames\n"
    "  play FILE             the file in a window, with its sound\n"
    "  convert INPUT [OUTPUT]\n"
    "                        any video into a Tessra file (without OUTPUT,\n"
    "                        INPUT's name with .tessra, beside it)\n"
    "\n"
    "tessra COMMAND --help tells more of each; tessra --version the version.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Without a command the help is an error message, on stderr with status 1; when asked for, it
  // goes to stdout with status 0.
  if (arguments.empty()) {
    std::fputs(kHelp, stderr);
    return 1;
  }
  const std::string& command = arguments[0];
  // Empty when the command stands alone, so each command handles missing arguments itself. An
  // option after the command, as in "info --help", also travels in here.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") return std::fputs(kHelp, stdout), 0;
  if (command == "--version") return printVersion();
  if (command == "info") return runInfo(rest);
  if (command == "export") return runExport(rest);
  if (command == "play") return runPlay(rest);
  if (command == "sheet") return runSheet(rest);
  if (command == "convert") return runConvert(rest);
  // As a mistyped option is said: one line, the nearest command, and where
  // the rest is told.
  const std::string nearest = nearestWord(command, {"info", "export", "sheet", "play", "convert"});
  // The suggestion is a temporary string, which lives until fprintf has returned, so its c_str()
  // stays valid for the call.
  std::fprintf(stderr, "tessra: no command \"%s\"%s\n(tessra --help tells the commands)\n", printable(command).c_str(),
               nearest.empty() ? "" : ("; did you mean " + nearest + "?").c_str());
  return 1;
}
