#ifndef AVI2TESSRA_DRIVER_CONVERSIONDRIVER_H_
#define AVI2TESSRA_DRIVER_CONVERSIONDRIVER_H_

#include <string>
#include <vector>

class ConsoleDialogue;
class Preview;

// Runs one whole conversion: the banner, the dialogue, the header walks and
// the frame loop until a stop rule ends it. `arguments` are the command-line
// arguments after the program name; joined with blanks they name the AVI
// file. Every file is closed on return. Returns the process exit status: 0
// when the run converted until a stop rule held, or the user answered "n" to
// the confirmation; 1 when it ended without a conversion because an input was
// refused or could not be opened, the answers ran out before a sound or an
// output file was accepted, or a write to the output failed.
int runConversion(const std::vector<std::string>& arguments, ConsoleDialogue& console, Preview& preview);

#endif  // AVI2TESSRA_DRIVER_CONVERSIONDRIVER_H_
