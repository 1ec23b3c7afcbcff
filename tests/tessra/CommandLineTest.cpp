// A command's table of options: what it reads, what it says of a wrong
// value, and the option list of its help.

#include "tessra/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how command words are turned into option values, complaints and names, and how help,
// usage and byte amounts are put into text. Tests that read whole command lines build a table
// whose handlers write into local variables, pass it with the words to readCommandLine, then
// compare those variables with the result. Others call a handler directly with an OptionSeen, or
// call a text function and compare its exact output. The locals are made anew for each case, so
// nothing read in one case can satisfy the next, and they must outlive the table that refers to
// them.
struct Read {
  // Starts outside the 1 to 9 that --count takes, so a 0 at the end means no count was stored, as
  // when "--count" follows "--" and is a name.
  int count = 0;
  double share = 0;
  bool quiet = false;
  std::string mode = "plain";
};

// The handlers keep references into r, so r must outlive the returned table. The third argument of
// takeNumber asks for a whole number by value, not by spelling: "2.0" is read as 2, while "2.5" is
// refused.
std::vector<CommandOption> tableFor(Read& r) {
  return {
      {"count", "N", "how many (1 to 9)", takeNumber(1, 9, true, r.count)},
      {"share", "F", "a share, 0 to 1", takeNumber(0, 1, false, r.share)},
      {"quiet", "", "say nothing", takeFlag(r.quiet)},
      {"mode", "plain|fancy|odd", "how it looks:\nplain by default",
       takeWord({{"plain", [&r] { r.mode = "plain"; }},
                 {"fancy", [&r] { r.mode = "fancy"; }},
                 {"odd", [&r] { r.mode = "odd"; }}})},
  };
}

TEST(CommandLineTest, ATableReadsItsOptionsAndSaysWhatAValueTakes) {
  const struct {
    std::vector<std::string> words;
    std::string complaint;  // empty: read
    int count;
    double share;
    bool quiet;
    std::string mode;
    // Words that are neither options nor their values, in the order given. After "--" even a word
    // that looks like an option lands here.
    std::vector<std::string> names;
  } cases[] = {
      {{"in", "--count", "3", "out", "--quiet"}, "", 3, 0, true, "plain", {"in", "out"}},
      {{"--share=0.25", "--mode", "fancy", "--", "--count"}, "", 0, 0.25, false, "fancy", {"--count"}},
      {{"--count", "2.0"}, "", 2, 0, false, "plain", {}},
      {{"--count", "10"}, "--count takes a whole number from 1 to 9", 0, 0, false, "plain", {}},
      {{"--count", "2.5"}, "--count takes a whole number from 1 to 9", 0, 0, false, "plain", {}},
      {{"--share", "x"}, "--share takes a number from 0 to 1", 0, 0, false, "plain", {}},
      {{"--mode", "wild"}, "--mode takes plain, fancy or odd", 0, 0, false, "plain", {}},
      {{"--count"}, "--count takes a value", 0, 0, false, "plain", {}},
      {{"--colour", "red"}, "unknown option --colour", 0, 0, false, "plain", {"red"}},
      // The first complaint stands; what follows is not taken.
      {{"--count", "0", "--mode", "odd"}, "--count takes a whole number from 1 to 9", 0, 0, false, "plain", {}},
  };
  for (const auto& c : cases) {
    // All cases share the same checks below, so the words are printed with a failure to tell which
    // case it was.
    SCOPED_TRACE(testing::PrintToString(c.words));
    Read r;
    const CommandLine line = readCommandLine(c.words, tableFor(r));
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.complaint.words(), c.complaint);
    // A refused case ends here; its remaining columns are only fillers and are not compared.
    if (!c.complaint.empty()) continue;
    EXPECT_EQ(r.count, c.count);
    // Exact comparison works because 0.25 and 0 have exact binary forms.
    EXPECT_EQ(r.share, c.share);
    EXPECT_EQ(r.quiet, c.quiet);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(line.names, c.names);
  }
  // --help wins over a complaint before it.
  Read r;
  // The table has no "help" entry; the reader knows the word by itself.
  EXPECT_TRUE(readCommandLine({"--count", "0", "--help"}, tableFor(r)).help);
}

// An option whose value may be left out takes one after "=", or the next
// word where the option says that word is its value, and none otherwise.
TEST(CommandLineTest, AnOptionalValueIsTakenOnlyWhereItIsOne) {
  struct Seen {
    // Counts handler calls, because the value alone cannot tell an option given without a value
    // from one never seen: both leave "(none)".
    int times = 0;
    std::string value = "(none)";
  };
  const struct {
    std::vector<std::string> words;
    std::string value;  // "(none)": the option came without one
    std::vector<std::string> names;
  } cases[] = {
      {{"in", "out", "--pick"}, "(none)", {"in", "out"}},
      {{"--pick", "in", "out"}, "(none)", {"in", "out"}},
      {{"in", "--pick", "2", "out"}, "2", {"in", "out"}},
      {{"--pick", "x.srt", "in", "out"}, "x.srt", {"in", "out"}},
      {{"--pick=in", "out"}, "in", {"out"}},
      {{"--pick=", "in"}, "", {"in"}},
      {{"--pick", "--", "3"}, "(none)", {"3"}},
      {{"--pick", "--quiet", "in"}, "(none)", {"in"}},
      {{"in", "--quiet", "--pick", "7", "out"}, "7", {"in", "out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    Seen seen;
    bool quiet = false;
    // The last function of "pick" says whether the next word is its value. It refuses "in", so
    // "--pick in" leaves that word a name, yet "--pick=in" takes it, as a value after "=" needs no
    // such consent. It would accept "3", but in "--pick -- 3" the next word is "--".
    const std::vector<CommandOption> table = {
        {"pick", "[N|FILE]", "one",
         [&seen](const OptionSeen& option) {
           ++seen.times;
           // A null value means none was given, which differs from the empty one of "--pick=". The
           // test must come first, since a std::string cannot be made from a null pointer.
           seen.value = option.value ? option.value : "(none)";
           return Status();
         },
         [](const std::string& word) { return word == "2" || word == "7" || word == "3" || word == "x.srt"; }},
        {"quiet", "", "say nothing", takeFlag(quiet)},
    };
    const CommandLine line = readCommandLine(c.words, table);
    EXPECT_TRUE(line.complaint.ok()) << line.complaint.words();
    EXPECT_EQ(seen.times, 1);
    EXPECT_EQ(seen.value, c.value);
    EXPECT_EQ(line.names, c.names);
  }
}

TEST(CommandLineTest, AnAmountOfBytesIsReadAsPeopleWriteItAndShownSo) {
  const struct {
    const char* value;
    // Zero can mark a refusal because an amount of "0" is itself refused.
    double bytes;  // 0: refused
  } cases[] = {
      {"153600", 153600},
      {"150K", 150 * 1024},
      {"150k", 150 * 1024},
      {"150KB", 150 * 1024},
      {"880K", 880 * 1024},
      {"1.2M", 1.2 * 1024 * 1024},
      {"650M", 650.0 * 1024 * 1024},
      {"2g", 2.0 * 1024 * 1024 * 1024},
      {"", 0},
      {"K", 0},
      {"-5K", 0},
      {"0", 0},
      {"1.5X", 0},
      {"150KK", 0},
      {"inf", 0},
      {"nan", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // No valid amount is negative, so a -1 still here afterwards proves that a refused value left
    // the target untouched.
    double read = -1;
    // The handler is called without a table; the name in OptionSeen is what the complaint shows
    // after "--".
    const Status status = takeByteAmount(read)(OptionSeen{0, "max-rate", c.value});
    if (c.bytes > 0) {
      EXPECT_TRUE(status.ok()) << status.words();
      EXPECT_DOUBLE_EQ(read, c.bytes);
    } else {
      EXPECT_EQ(status.words(), "--max-rate takes an amount of bytes, as 150K, 1.2M or 880K");
      EXPECT_EQ(read, -1);
    }
  }
  // An amount past any medium's is refused, not echoed as a number of the
  // wrong size; the most there is is said exactly.
  for (const char* tooMuch : {"1025G", "1e300", "1e13"}) {
    SCOPED_TRACE(tooMuch);
    double read = -1;
    EXPECT_EQ(takeByteAmount(read)(OptionSeen{0, "max-rate", tooMuch}).words(), "--max-rate takes at most 1024G");
    EXPECT_EQ(read, -1);
  }
  double most = -1;
  EXPECT_TRUE(takeByteAmount(most)(OptionSeen{0, "max-size", "1024G"}).ok());
  // The limit itself is accepted. It is shown in M, the largest unit used here: 1024 * 1024 =
  // 1048576.
  EXPECT_EQ(byteAmountText(most), "1048576M");
  EXPECT_EQ(byteAmountText(150 * 1024), "150K");
  // 149565 / 1024 is about 146.06, shown with one decimal; the M amount below, 1212540 / 1048576
  // or about 1.156, gets two.
  EXPECT_EQ(byteAmountText(149565), "146.1K");
  EXPECT_EQ(byteAmountText(1212540), "1.16M");
  EXPECT_EQ(byteAmountText(650.0 * 1024 * 1024), "650M");
  // A part of a byte counts as a whole one: 590.2 becomes 591, where rounding to the nearest would
  // give 590.
  EXPECT_EQ(byteAmountText(590.2), "591 bytes");
}

TEST(CommandLineTest, TheOptionListPutsHelpBesideAShortNameAndUnderALongOne) {
  Read r;
  // Help starts after 14 columns. "  --count N" takes 11 and is padded by 3; "  --mode
  // plain|fancy|odd" takes 24, so its help moves to the next line. A line break inside the help
  // text is indented to the same column.
  EXPECT_EQ(optionList(tableFor(r), 14),
            "  --count N   how many (1 to 9)\n"
            "  --share F   a share, 0 to 1\n"
            "  --quiet     say nothing\n"
            "  --mode plain|fancy|odd\n"
            "              how it looks:\n"
            "              plain by default\n");
  // A name that ends one column short of the help still has its space.
  EXPECT_EQ(optionList({{"count", "N", "many", takeFlag(r.quiet)}}, 12), "  --count N many\n");
  // "  --count N" fills all 11 columns, leaving no room for a space, so the help drops to its own
  // line.
  EXPECT_EQ(optionList({{"count", "N", "many", takeFlag(r.quiet)}}, 11), "  --count N\n           many\n");
}

TEST(CommandLineTest, AUsageLineBracketsEachOptionAndWrapsUnderTheFirstBracket) {
  Read r;
  // The tail is added as it stands, so it brings its own leading space.
  EXPECT_EQ(usageLine("usage: tessra info", {{"json", "", "", takeFlag(r.quiet)}}, " FILE..."),
            "usage: tessra info [--json] FILE...\n");
  EXPECT_EQ(usageLine("usage: tessra play FILE", {}, ""), "usage: tessra play FILE\n");
  // 80 columns at most: four brackets after 30 columns end in column 80,
  // after 31 in column 81.
  std::vector<CommandOption> options;
  // With their leading spaces the brackets are 12, 12, 14 and 12 columns wide, 50 together.
  for (const char* name : {"alpha", "bravo", "charlie", "delta"}) options.push_back({name, "N", "", takeFlag(r.quiet)});
  const std::string fits = "usage: tool " + std::string(18, 'x');
  EXPECT_EQ(usageLine(fits, options, ""), fits + " [--alpha N] [--bravo N] [--charlie N] [--delta N]\n");
  const std::string wider = fits + "x";
  // 31 + 50 = 81, so the last bracket wraps. The indent is as wide as the head, and the bracket's
  // own space then puts it under the first one.
  EXPECT_EQ(usageLine(wider, options, " END"),
            wider + " [--alpha N] [--bravo N] [--charlie N]\n" + std::string(wider.size(), ' ') + " [--delta N] END\n");
}

TEST(CommandLineTest, AFrameRangeIsCountedFromOneAndNeverBackwards) {
  const struct {
    const char* value;
    // Frames count from 1, which leaves 0 free as the mark. A lone "5" means the range 5 to 5.
    int64_t first, last;  // first 0: refused
  } cases[] = {
      {"3-7", 3, 7}, {"5", 5, 5},  {"1-1", 1, 1}, {"0-4", 0, 0},  {"7-3", 0, 0},
      {"", 0, 0},    {"3-", 0, 0}, {"x", 0, 0},   {"2-5x", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    int64_t first = -1, last = -1;
    const Status read = takeFrameRange(first, last)(OptionSeen{0, "frames", c.value});
    if (c.first == 0) {
      EXPECT_EQ(read.words(), "--frames takes A-B, 1 <= A <= B");
      continue;
    }
    // Stops the test at a failed read, since the two numbers would then mean nothing.
    ASSERT_TRUE(read.ok()) << read.words();
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(CommandLineTest, ATimeIsReadInSecondsOrAsAClockAsFfmpegTakesIt) {
  const struct {
    const char* text;
    // Zero is a valid time, so the mark has to be negative. In clock form minutes and seconds stay
    // below 60, even when minutes come first ("60:00" is refused), while hours may run on:
    // "100:00:00" is 360000.
    double seconds;  // below 0: refused
  } cases[] = {
      // Seconds, with a unit if liked.
      {"90", 90},
      {"1.5", 1.5},
      {".5", 0.5},
      {"0", 0},
      {"1e7", 1e7},
      {"2s", 2},
      {"1500ms", 1.5},
      {"250us", 0.00025},
      // [HH:]MM:SS[.frac]
      {"1:30", 90},
      {"01:30", 90},
      {"1:05", 65},
      {"1:5", 65},
      {"0:00.04", 0.04},
      {"00:00:01.5", 1.5},
      {"1:30:00", 5400},
      {"100:00:00", 360000},
      {"0:59:59.999", 3599.999},
      // Refused.
      {"", -1},
      {"s", -1},
      {"1.5x", -1},
      {"1.5 s", -1},
      {"2m", -1},
      {"inf", -1},
      {"nan", -1},
      {"1:60", -1},
      {"60:00", -1},
      {"1:00:60", -1},
      {"1:305", -1},
      {":30", -1},
      {"1:", -1},
      {"1::30", -1},
      {"1:2:3:4", -1},
      {"1:30.", -1},
      {"1:30.5.5", -1},
      {"1:30s", -1},
      {"-1:30", -1},
      {"1:3O", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> read = readTime(c.text);
    EXPECT_EQ(read.has_value(), c.seconds >= 0);
    // The fallback -7 stands on both sides for a refused text, so one line serves both outcomes.
    EXPECT_DOUBLE_EQ(read.value_or(-7), c.seconds >= 0 ? c.seconds : -7);
  }
}

TEST(CommandLineTest, ATimeOptionTakesItsRangeAndSaysItAsPeopleWriteTimes) {
  const struct {
    const char* value;
    double seconds;  // below 0: refused
  } cases[] = {
      {"00:01:30.5", 90.5}, {"10000000", 1e7}, {"0", 0}, {"10000001", -1}, {"-1", -1}, {"1:2x", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    double into = -7;
    // Both bounds belong to the range: 0 and 10000000 are taken, 10000001 is not. Out-of-range and
    // unreadable times get the same complaint.
    const Status taken = takeTime(0, 1e7, into)(OptionSeen{0, "start", c.value});
    if (c.seconds >= 0) {
      EXPECT_TRUE(taken.ok()) << taken.words();
      EXPECT_DOUBLE_EQ(into, c.seconds);
    } else {
      EXPECT_EQ(taken.words(),
                "--start takes a time from 0 s to 10000000 s, in seconds (90.5) or as [HH:]MM:SS[.frac] (1:30.5)");
      EXPECT_EQ(into, -7);
    }
  }
}

TEST(CommandLineTest, OneLetterOptionsComeAloneOrTogether) {
  const struct {
    std::vector<std::string> words;
    std::string complaint;  // empty: read
    bool keep, yes;
    std::vector<std::string> names;
  } cases[] = {
      {{"-n", "in"}, "", true, false, {"in"}},
      {{"in", "-y", "out"}, "", false, true, {"in", "out"}},
      {{"-ny", "in"}, "", true, true, {"in"}},
      {{"-yn"}, "", true, true, {}},
      {{"--", "-n"}, "", false, false, {"-n"}},
      {{"-", "-n"}, "", true, false, {"-"}},
      {{"-n", "-x", "in"},
       "unknown option -x (a name that begins with \"-\" is given as ./-x, or after --)",
       false,
       false,
       {}},
      {{"-nx", "in"},
       "unknown option -nx (a name that begins with \"-\" is given as ./-nx, or after --)",
       false,
       false,
       {}},
      {{"--n"}, "unknown option --n", false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    bool keep = false, yes = false, quiet = false;
    // A one-letter name is given with one dash and can be joined with others, so "-ny" sets both
    // flags, while "--n" is unknown. One unknown letter refuses the word, and the complaint quotes
    // it whole, as "-nx". A lone "-" is a name and, unlike "--", does not end the options.
    const std::vector<CommandOption> table = {
        {"quiet", "", "say nothing", takeFlag(quiet)},
        {"n", "", "keep", takeFlag(keep)},
        {"y", "", "yes", takeFlag(yes)},
    };
    const CommandLine line = readCommandLine(c.words, table);
    EXPECT_EQ(line.complaint.words(), c.complaint);
    if (!c.complaint.empty()) continue;
    EXPECT_EQ(keep, c.keep);
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(line.names, c.names);
    EXPECT_EQ(optionList(table, 12), "  --quiet   say nothing\n  -n        keep\n  -y        yes\n");
    EXPECT_EQ(usageLine("usage: x", table, ""), "usage: x [--quiet] [-n] [-y]\n");
  }
  // -h is still help among them.
  bool keep = false;
  EXPECT_TRUE(readCommandLine({"-n", "-h"}, {{"n", "", "", takeFlag(keep)}}).help);
}

}  // namespace
