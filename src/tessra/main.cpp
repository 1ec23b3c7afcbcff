// tessra: looks at, checks, exports and plays Tessra files.

#include <cstdio>
#include <string>
#include <vector>

#include "tessra/Commands.h"

namespace {

const char kHelp[] =
    "usage: tessra COMMAND [ARGUMENTS]\n"
    "\n"
    "  info FILE...          the header, timing and soundness of each file\n"
    "  export FILE DIR       the frames as PNG pictures, the sound as WAV\n"
    "  play FILE             the file in a window, with its sound\n"
    "  convert INPUT OUTPUT  any video into a Tessra file\n"
    "\n"
    "tessra COMMAND --help tells more of each; tessra --version the version.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::fputs(kHelp, stderr);
    return 1;
  }
  const std::string& command = arguments[0];
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") return std::fputs(kHelp, stdout), 0;
  if (command == "--version") return std::puts("tessra " AVI2TESSRA_VERSION), 0;
  if (command == "info") return runInfo(rest);
  if (command == "export") return runExport(rest);
  if (command == "play") return runPlay(rest);
  if (command == "convert") return runConvert(rest);
  std::fprintf(stderr, "tessra: no command \"%s\"\n\n%s", command.c_str(), kHelp);
  return 1;
}
