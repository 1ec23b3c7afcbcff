#include "tessra/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ErrorText.h"

namespace {

// The word getopt_long refused. A long option is the word it has just
// passed; a short one (`shortOption` not 0) is a character within a word
// that may not be passed yet, and since getopt_long takes such words from
// left to right, it is the first one that holds a letter of no option of
// `letters`.
std::string unknownWord(const std::vector<std::string>& arguments, const std::string& letters, int shortOption,
                        const char* lastPassed) {
  if (shortOption == 0) return lastPassed;
  for (const std::string& word : arguments) {
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-' && word[1] != '-' &&
        word.find_first_not_of(letters, 1) != std::string::npos) {
      return word + " (a name that begins with \"-\" is given as ./" + word + ", or after --)";
    }
  }
  return lastPassed;
}

// Reads `arguments` with getopt_long from `options` (ended by an entry of
// nullptr name) and the one-letter options `letters` (each a code of its
// own, none taking a value), handing each option to `onOption`. An option
// without its optional value is given the next word when `takesNextWord`
// says that word is one.
CommandLine readWithGetopt(const std::vector<std::string>& arguments, const option* options, const std::string& letters,
                           const std::function<Status(const OptionSeen&)>& onOption,
                           const std::function<bool(int, const std::string&)>& takesNextWord) {
  constexpr int kHelp = 1;  // no option of a command's table has a code this low
  std::vector<option> table;
  for (const option* entry = options; entry->name != nullptr; ++entry) table.push_back(*entry);
  table.push_back({"help", no_argument, nullptr, kHelp});
  table.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> words = {"tessra"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const std::string shortOptions = ":" + letters;
  optind = 0;  // getopt_long starts afresh
  opterr = 0;  // the complaints are ours
  CommandLine line;
  int index = -1;
  // Every option is passed, even after a complaint, so that a --help further
  // on is still seen.
  for (int code; (code = getopt_long(argc, argv.data(), shortOptions.c_str(), table.data(), &index)) != -1;
       index = -1) {
    // -h is help as a word of its own only, so that a name "-hx" is not.
    const bool shortHelp = code == '?' && optopt == 'h' && std::string(argv[optind - 1]) == "-h";
    if (code == kHelp || shortHelp) {
      line.help = true;
      continue;
    }
    if (!line.complaint.ok()) continue;
    if (code == ':') {
      line.complaint = Status::refused(std::string(argv[optind - 1]) + " takes a value");
    } else if (code == '?') {
      line.complaint = Status::refused("unknown option " + unknownWord(arguments, letters, optopt, argv[optind - 1]));
    } else {
      const char* value = optarg;
      // The word after an option is the next getopt_long would look at; it
      // passes over it as it passes over a value it takes itself.
      if (index >= 0 && table[index].has_arg == optional_argument && !value && optind < argc &&
          takesNextWord(code, argv[optind])) {
        value = argv[optind++];
      }
      line.complaint = onOption(OptionSeen{code, index >= 0 ? table[index].name : "", value});
    }
  }
  line.names.assign(argv.begin() + optind, argv.begin() + argc);
  return line;
}

// The option list's and usage line's name of `o`: "--name", or "-n" for a
// one-letter option.
std::string dashedName(const CommandOption& o) {
  std::string dashed(o.name.size() == 1 ? 1 : 2, '-');
  return dashed.append(o.name);
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments, const std::vector<CommandOption>& options) {
  // getopt_long's codes: a one-letter option's letter, any other's place in
  // the table, above any character.
  constexpr int kFirstCode = 256;
  std::vector<option> table;
  std::string letters;
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].name.size() == 1) {
      letters += options[i].name;
      continue;
    }
    const std::string& argument = options[i].argument;
    const int has = argument.empty() ? no_argument : argument[0] == '[' ? optional_argument : required_argument;
    table.push_back({options[i].name.c_str(), has, nullptr, kFirstCode + static_cast<int>(i)});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  return readWithGetopt(
      arguments, table.data(), letters,
      [&options](const OptionSeen& seen) {
        if (seen.code < kFirstCode) {
          const auto letter = std::find_if(options.begin(), options.end(), [&seen](const CommandOption& o) {
            return o.name.size() == 1 && o.name[0] == seen.code;
          });
          return letter->take(OptionSeen{seen.code, letter->name.c_str(), nullptr});
        }
        return options[static_cast<size_t>(seen.code - kFirstCode)].take(seen);
      },
      [&options](int code, const std::string& word) {
        const CommandOption& option = options[static_cast<size_t>(code - kFirstCode)];
        return word != "--" && option.takesNextWord && option.takesNextWord(word);
      });
}

std::string optionList(const std::vector<CommandOption>& options, size_t column) {
  std::string list;
  for (const CommandOption& o : options) {
    std::string line = "  " + dashedName(o) + (o.argument.empty() ? "" : " " + o.argument);
    if (line.size() < column) {
      line.resize(column, ' ');
    } else {
      list += line + "\n";
      line.assign(column, ' ');
    }
    for (size_t start = 0; start <= o.help.size();) {
      const size_t end = std::min(o.help.find('\n', start), o.help.size());
      list += line + o.help.substr(start, end - start) + "\n";
      line.assign(column, ' ');
      start = end + 1;
    }
  }
  return list;
}

std::string usageLine(const std::string& start, const std::vector<CommandOption>& options, const std::string& end) {
  constexpr size_t kWidth = 80;
  std::string text, line = start;
  for (const CommandOption& o : options) {
    std::string shown = "[";
    shown.append(dashedName(o)).append(o.argument.empty() ? "" : " ").append(o.argument).append("]");
    if (line.size() + 1 + shown.size() > kWidth && line.size() > start.size()) {
      text += line + "\n";
      line.assign(start.size(), ' ');
    }
    line += " " + shown;
  }
  return text + line + end + "\n";
}

std::function<Status(const OptionSeen&)> takeFlag(bool& into) {
  return [&into](const OptionSeen&) {
    into = true;
    return Status();
  };
}

std::function<Status(const OptionSeen&)> takeWord(std::vector<std::pair<std::string, std::function<void()>>> words) {
  return [words = std::move(words)](const OptionSeen& seen) {
    for (const auto& [word, choose] : words) {
      if (word == seen.value) {
        choose();
        return Status();
      }
    }
    std::string complaint = std::string("--") + seen.name + " takes ";
    for (size_t i = 0; i < words.size(); ++i) {
      complaint += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i].first;
    }
    return Status::failure(complaint);
  };
}

Status readNumber(const OptionSeen& seen, double low, double high, bool whole, double& number) {
  char* end = nullptr;
  number = std::strtod(seen.value, &end);
  if (*seen.value != 0 && *end == 0 && number >= low && number <= high && (!whole || number == std::floor(number))) {
    return Status();
  }
  return Status::failure(std::string("--") + seen.name + " takes " + (whole ? "a whole number" : "a number") +
                         " from " + std::to_string(static_cast<long>(low)) + " to " +
                         std::to_string(static_cast<long>(high)));
}

namespace {

// Reads a whole number of at most `most` digits (0: any) at `at` into
// `number`, moving `at` past it; false when no digit is there.
bool readDigits(const char*& at, size_t most, double& number) {
  const char* start = at;
  number = 0;
  while (std::isdigit(static_cast<unsigned char>(*at)) && (most == 0 || static_cast<size_t>(at - start) < most)) {
    number = number * 10 + (*at++ - '0');
  }
  return at != start;
}

// [HH:]MM:SS[.frac], all of `text`, in seconds.
std::optional<double> readClockTime(const char* text) {
  double fields[3] = {0, 0, 0};
  int count = 0;
  const char* at = text;
  for (; count < 3; ++count) {
    // Hours of any length; minutes and seconds of one or two digits.
    const bool hours = count == 0 && std::strchr(text, ':') != std::strrchr(text, ':');
    if (!readDigits(at, hours ? 0 : 2, fields[count])) return std::nullopt;
    if (*at != ':') break;
    ++at;
  }
  if (count == 0 || count == 3) return std::nullopt;  // no colon, or too many
  double fraction = 0;
  if (*at == '.') {
    const char* point = at++;
    while (std::isdigit(static_cast<unsigned char>(*at))) ++at;
    if (at == point + 1) return std::nullopt;
    fraction = std::strtod(std::string(point, at).c_str(), nullptr);
  }
  if (*at != 0) return std::nullopt;
  const double minutes = count == 2 ? fields[1] : fields[0], secs = count == 2 ? fields[2] : fields[1];
  const double hours = count == 2 ? fields[0] : 0;
  if (minutes >= 60 || secs >= 60) return std::nullopt;
  return hours * 3600 + minutes * 60 + secs + fraction;
}

}  // namespace

std::optional<double> readTime(const char* text) {
  if (std::strchr(text, ':')) return readClockTime(text);
  char* end = nullptr;
  const double number = std::strtod(text, &end);
  if (end == text) return std::nullopt;
  const std::string unit = end;
  const double scale = unit.empty() || unit == "s" ? 1 : unit == "ms" ? 1e-3 : unit == "us" ? 1e-6 : 0;
  if (scale == 0 || !std::isfinite(number)) return std::nullopt;
  return number * scale;
}

const char kTimeSpellings[] = "in seconds (90.5) or as [HH:]MM:SS[.frac] (1:30.5)";

std::function<Status(const OptionSeen&)> takeTime(double low, double high, double& into) {
  return [low, high, &into](const OptionSeen& seen) {
    if (const std::optional<double> seconds = readTime(seen.value); seconds && *seconds >= low && *seconds <= high) {
      into = *seconds;
      return Status();
    }
    return Status::failure(std::string("--") + seen.name + " takes a time from " + secondsText(low) + " to " +
                           secondsText(high) + ", " + kTimeSpellings);
  };
}

std::function<Status(const OptionSeen&)> takeByteAmount(double& into) {
  return [&into](const OptionSeen& seen) {
    char* end = nullptr;
    double amount = std::strtod(seen.value, &end);
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(*end)));
    static const char kUnits[] = "KMG";
    if (const char* at = std::strchr(kUnits, unit); unit != 0 && at) {
      amount *= std::pow(1024.0, static_cast<double>(at - kUnits + 1));
      ++end;
    }
    if (std::toupper(static_cast<unsigned char>(*end)) == 'B') ++end;
    if (end == seen.value || *end != 0 || !(amount > 0) || !std::isfinite(amount)) {
      return Status::failure(std::string("--") + seen.name + " takes an amount of bytes, as 150K, 1.2M or 880K");
    }
    if (amount > kMostByteAmount) {
      constexpr double kG = 1024.0 * 1024 * 1024;
      return Status::failure(std::string("--") + seen.name + " takes at most " +
                             std::to_string(static_cast<long long>(kMostByteAmount / kG)) + "G");
    }
    into = amount;
    return Status();
  };
}

std::string byteAmountText(double bytes) {
  if (bytes < 1024) return std::to_string(static_cast<long long>(std::ceil(bytes))) + " bytes";
  const bool mega = bytes >= 1024.0 * 1024;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", mega ? 2 : 1, bytes / (mega ? 1024.0 * 1024 : 1024.0));
  std::string shown = text;
  // 150K, not 150.0K.
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  return shown + (mega ? "M" : "K");
}

int reportCommandLineError(const std::string& command, const Status& complaint) {
  std::fprintf(stderr, "tessra %s: %s\n(tessra %s --help tells the options)\n", command.c_str(),
               printable(complaint.words()).c_str(), command.c_str());
  return 1;
}

std::function<Status(const OptionSeen&)> takeFrameRange(int64_t& first, int64_t& last) {
  return [&first, &last](const OptionSeen& seen) {
    char* end = nullptr;
    first = std::strtoll(seen.value, &end, 10);
    last = *end == '-' ? std::strtoll(end + 1, &end, 10) : first;
    if (*seen.value == 0 || *end != 0 || first < 1 || last < first) {
      return Status::failure("--frames takes A-B, 1 <= A <= B");
    }
    return Status();
  };
}

namespace {

// The edits that turn `a` into `b`: a letter left out, added or changed, or
// two neighbours swapped, each counting one (optimal string alignment).
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearestWord(const std::string& word, const std::vector<std::string>& known) {
  std::string nearest;
  // Two edits at most, and fewer than half the word: "xyz" is no "play".
  size_t best = std::min<size_t>(3, (word.size() + 1) / 2 + 1);
  for (const std::string& candidate : known) {
    const size_t distance = editDistance(word, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}
