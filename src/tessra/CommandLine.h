#ifndef AVI2TESSRA_TESSRA_COMMANDLINE_H_
#define AVI2TESSRA_TESSRA_COMMANDLINE_H_

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

// The options of a tessra command, read with getopt_long from its table:
// long options in any order among the names, "--" ending them, and "-" an
// ordinary name. `onOption` gets each option's code (`val` in the table)
// and its value (nullptr for none) and returns why it is wrong, or the
// empty text. Returns the first complaint, or the empty text with the names
// in `names`.
std::string readCommandLine(const std::vector<std::string>& arguments, const option* options,
                            const std::function<std::string(int code, const char* value)>& onOption,
                            std::vector<std::string>& names);

#endif  // AVI2TESSRA_TESSRA_COMMANDLINE_H_
