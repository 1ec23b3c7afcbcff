#ifndef AVI2TESSRA_TESSRA_COMMANDLINE_H_
#define AVI2TESSRA_TESSRA_COMMANDLINE_H_

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Status.h"

// One option as getopt_long passed it: its code and name in the table
// getopt_long read, and its value (nullptr for none).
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
  // Why the command line is wrong, in words; ok when it is not.
  Status complaint;
  // The words that are not options, in order.
  std::vector<std::string> names;
};

// One option of a command, written once: what it is called and takes, its
// help, and what becomes of its value. A command's table of these drives
// both its reading and its help.
struct CommandOption {
  std::string name;      // without the dashes; of one letter, "-n", taking no value
  std::string argument;  // as the help shows it ("N", "on|off"); empty: it takes no value
  std::string help;      // lines parted by '\n'
  // Takes the value where it goes; a failure says why it is wrong.
  std::function<Status(const OptionSeen&)> take;
  // An option whose value may be left out has its `argument` in brackets
  // ("[N|FILE]") and `take` gets a null value when it is; the value is
  // given as --name=VALUE, or as the next word where this says that word is
  // one (not for a word that could be a name the command takes).
  std::function<bool(const std::string&)> takesNextWord = nullptr;
};

// Reads the options of a tessra command with getopt_long from its table
// (--help and -h are added): long options in any order among the names,
// one-letter ones alone or together ("-n", "-ny"), "--" ending them, and
// "-" an ordinary name. Each option's `take` gets it;
// after the first complaint none is called again.
CommandLine readCommandLine(const std::vector<std::string>& arguments, const std::vector<CommandOption>& options);

// The options' part of a help text: each as "  --name ARGUMENT" (or "  -n"), its help
// from column `column` on, beside it when the name leaves a space before
// that column, else on the lines under it.
std::string optionList(const std::vector<CommandOption>& options, size_t column);

// A help text's first line, for a command whose help tells of its options
// in its own words: `start` ("usage: tessra export FILE OUT"), each option
// in brackets ("[--frames A-B]", "[--sheet]"), then `end` (" FILE..."), in
// lines of at most 80 columns, each further line indented under the first
// bracket; with its line end.
std::string usageLine(const std::string& start, const std::vector<CommandOption>& options, const std::string& end);

// Takers for the usual kinds of value.
// Sets `into` (an option without a value).
std::function<Status(const OptionSeen&)> takeFlag(bool& into);
// A number from `low` to `high`, whole when `whole`, into `into`; the
// complaint names the range.
template <typename Number>
std::function<Status(const OptionSeen&)> takeNumber(double low, double high, bool whole, Number& into);
// One of `words`, each with what it does; the complaint lists them.
std::function<Status(const OptionSeen&)> takeWord(std::vector<std::pair<std::string, std::function<void()>>> words);

// Reads a number from `low` to `high` (whole when `whole`) from `seen`'s
// value; a failure says "--NAME takes a whole number from LOW to HIGH".
Status readNumber(const OptionSeen& seen, double low, double high, bool whole, double& number);

template <typename Number>
std::function<Status(const OptionSeen&)> takeNumber(double low, double high, bool whole, Number& into) {
  return [low, high, whole, &into](const OptionSeen& seen) {
    double number = 0;
    Status read = readNumber(seen, low, high, whole, number);
    if (read.ok()) into = static_cast<Number>(number);
    return read;
  };
}

// Reads a time as ffmpeg takes one, in seconds: a number of seconds ("90",
// "1.5"), with s, ms or us after it if liked ("1500ms"), or
// [HH:]MM:SS[.frac] ("1:30", "00:01:30.5"; the minutes and seconds of one
// or two digits, each below 60). None when `text` is no time.
std::optional<double> readTime(const char* text);
// What a time option takes, after "--NAME takes a time ...": the two
// spellings, for its complaint.
extern const char kTimeSpellings[];
// A time from `low` to `high` seconds into `into`; a failure says "--NAME
// takes a time from LOW s to HIGH s, " and the spellings.
std::function<Status(const OptionSeen&)> takeTime(double low, double high, double& into);

// An amount of bytes as people write them, into `into`: a number, with K
// (1024), M (1024 K) or G (1024 M) after it, as a floppy's 880K and a CD's
// 650M are counted, and B after that if they like (150KB); above 0 and at
// most kMostByteAmount. A failure says what it takes.
std::function<Status(const OptionSeen&)> takeByteAmount(double& into);
// The most such an amount can be: 1024G, far more than any medium a file
// plays from holds or gives a second, and small enough to be said exactly.
constexpr double kMostByteAmount = 1024.0 * 1024 * 1024 * 1024;
// `bytes` as such an amount, a fraction of K or M cut to one or two
// decimals: "880K", "146.1K", "1.16M", "512 bytes".
std::string byteAmountText(double bytes);

// --frames A-B (or A alone, for A-A) into `first` and `last`: frames
// counted from 1. A failure says what it takes.
std::function<Status(const OptionSeen&)> takeFrameRange(int64_t& first, int64_t& last);

// Says on standard error, in two lines, what is wrong with the command
// line of `command` ("convert") and where its options are told; returns
// exit status 1. The usage itself would push the complaint off a small
// terminal.
int reportCommandLineError(const std::string& command, const Status& complaint);

// Of `known`, the word nearest `word` when it is near enough to be what was
// meant (a letter or two left out, added, changed or swapped); empty when
// none is.
std::string nearestWord(const std::string& word, const std::vector<std::string>& known);

#endif  // AVI2TESSRA_TESSRA_COMMANDLINE_H_
