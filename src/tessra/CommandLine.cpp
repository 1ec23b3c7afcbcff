#include "tessra/CommandLine.h"

namespace {

// The word getopt_long refused. A long option is the word it has just
// passed; a short one (`shortOption` not 0; no command has any) is a
// character within a word that may not be passed yet, and since getopt_long
// takes such words from left to right, it is the first one.
std::string unknownWord(const std::vector<std::string>& arguments, int shortOption, const char* lastPassed) {
  if (shortOption == 0) return lastPassed;
  for (const std::string& word : arguments) {
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
      return word + " (a name that begins with \"-\" is given as ./" + word + ", or after --)";
    }
  }
  return lastPassed;
}

}  // namespace

std::string readCommandLine(const std::vector<std::string>& arguments, const option* options,
                            const std::function<std::string(int code, const char* value)>& onOption,
                            std::vector<std::string>& names) {
  std::vector<std::string> words = {"tessra"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  optind = 0;  // getopt_long starts afresh
  opterr = 0;  // the complaints are ours
  for (int code; (code = getopt_long(argc, argv.data(), ":", options, nullptr)) != -1;) {
    if (code == ':') return std::string(argv[optind - 1]) + " takes a value";
    if (code == '?') return "unknown option " + unknownWord(arguments, optopt, argv[optind - 1]);
    const std::string complaint = onOption(code, optarg);
    if (!complaint.empty()) return complaint;
  }
  names.assign(argv.begin() + optind, argv.begin() + argc);
  return std::string();
}
