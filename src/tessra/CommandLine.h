#ifndef AVI2TESSRA_TESSRA_COMMANDLINE_H_
#define AVI2TESSRA_TESSRA_COMMANDLINE_H_

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One option as getopt_long passed it: the `val` and `name` of its entry in
// the command's table, and its value (nullptr for none).
struct OptionSeen {
  int code;
  const char* name;
  const char* value;
};

// What a command line holds once read.
struct CommandLine {
  // --help or -h was among the options: the command shows its help and does
  // nothing else, whatever else is wrong.
  bool help = false;
  // Why the command line is wrong, in words; empty when it is not.
  std::string complaint;
  // The words that are not options, in order.
  std::vector<std::string> names;
};

// Reads the options of a tessra command with getopt_long from its table
// (ended by an entry of nullptr name; --help and -h are added): long options
// in any order among the names, "--" ending them, and "-" an ordinary name.
// `onOption` gets each option and returns why it is wrong, or the empty
// text; after the first complaint it is not called again.
CommandLine readCommandLine(const std::vector<std::string>& arguments, const option* options,
                            const std::function<std::string(const OptionSeen&)>& onOption);

// Reads an option's whole number into `number`: true when `value` is one,
// all of it, from `low` to `high`.
bool readWholeNumber(const char* value, int low, int high, int& number);

// Reads --frames A-B (or A alone, for A-A): frames counted from 1. Returns
// why `value` is no such range, or the empty text.
std::string readFrameRange(const char* value, int64_t& first, int64_t& last);

// Says on standard error, in two lines, what is wrong with the command
// line of `command` ("convert") and where its options are told; returns
// exit status 1. The usage itself would push the complaint off a small
// terminal.
int reportCommandLineError(const std::string& command, const std::string& complaint);

// Of `known`, the word nearest `word` when it is near enough to be what was
// meant (a letter or two left out, added, changed or swapped); empty when
// none is.
std::string nearestWord(const std::string& word, const std::vector<std::string>& known);

#endif  // AVI2TESSRA_TESSRA_COMMANDLINE_H_
