// tessra sheet: a contact sheet of a file's frames, from just the records
// it shows.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/StopRequest.h"
#include "export/ContactSheet.h"
#include "export/SheetMaker.h"
#include "format/TessraReader.h"
#include "run/OutputCheck.h"
#include "run/ProcessStart.h"
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

namespace {

// Turns a command line into a PNG of chosen frames. The option table writes what it parses into
// one Options object, which runSheet then checks against the layout of the opened file. The frame
// range becomes a list of record indexes, and writeSheet gets that list together with the reader.
// Bad arguments and unusable files are turned away before writeSheet is called, while problems
// that leave the whole records usable are reported after the sheet is made.
const char kSheetUsage[] =
    "usage: tessra sheet FILE OUT.png [--count N | --every SECONDS] [--columns C]\n"
    "                    [--frames A-B]\n"
    "\n"
    "Writes a contact sheet of the file's frames as a PNG picture (OUT -: to\n"
    "standard output): each frame as a HAM6 display shows it, with its time under\n"
    "it (minutes:seconds.hundredths).\n"
    "Only the frames shown are read, so a long file's sheet takes a moment.\n"
    "\n";
// Where the options' help begins on each line.
constexpr size_t kHelpColumn = 19;

struct Options {
  SheetChoice choice;
  int64_t first = 1, last = -1;  // counted from 1; -1: to the end
};

// The options of tessra sheet, each with where its value goes in `o`.
std::vector<CommandOption> sheetOptions(Options& o) {
  // The --every entry holds a reference to `o`, so `o` must outlive the table. The help texts read
  // their numbers here, before any parsing, and so show the defaults.
  return {
      {"count", "N",
       "N frames spread evenly, the first and last among them\n(" + std::to_string(o.choice.count) + "; 1 to " +
           std::to_string(ContactSheet::kMostFrames) + ")",
       takeNumber(1, ContactSheet::kMostFrames, true, o.choice.count)},
      {"every", "SECONDS",
       "instead, a frame every SECONDS from the first (or\n"
       "every [HH:]MM:SS[.frac], as 1:30)",
       [&o](const OptionSeen& seen) {
         const std::optional<double> every = readTime(seen.value);
         // Written as !(x > 0) so that a NaN is refused too, along with 0 and negative times.
         if (!every || !(*every > 0)) {
           return Status::failure(std::string("--every takes a time above 0, ") + kTimeSpellings);
         }
         o.choice.every = *every;
         return Status();
       }},
      {"columns", "C",
       "C frames to a row (" + std::to_string(o.choice.columns) + "; 1 to " +
           std::to_string(ContactSheet::kMostColumns) + ")",
       takeNumber(1, ContactSheet::kMostColumns, true, o.choice.columns)},
      {"frames", "A-B", "only frames A to B, counted from 1", takeFrameRange(o.first, o.last)},
  };
}

}  // namespace

int runSheet(const std::vector<std::string>& arguments) {
  Options o;
  const std::vector<CommandOption> table = sheetOptions(o);
  CommandLine line = readCommandLine(arguments, table);
  if (line.help) return std::fputs((kSheetUsage + optionList(table, kHelpColumn)).c_str(), stdout), 0;
  // The names are counted only when parsing had no complaint, so the first mistake is the one
  // reported.
  if (line.complaint.ok() && line.names.size() != 2) line.complaint = Status::refused("sheet takes a FILE and an OUT.png");
  if (!line.complaint.ok()) return reportCommandLineError("sheet", line.complaint);
  const std::string& file = line.names[0];
  const std::string& out = line.names[1];

  startWritingCommand("tessra");
  ReportList problems;
  TessraReader reader(problems);
  if (Status opened = reader.open(file); !opened.ok()) return reportFailure(opened.prefixed(file));
  RunInputs inputs;
  inputs.addPath(file);
  // Checked before writing starts, because writeSheet still reads records from this file.
  if (inputs.includes(out)) return reportFailure(out + ": the output must not be one of the inputs");
  const TessraLayout& layout = reader.layout();
  if (!framesUsable(layout)) return reportFailure(file + ": " + problemText(problems.lines));
  // With 100 records, --frames 90-200 ends at 100, while 101-120 leaves first (101) above last
  // (100) and is refused below.
  const int64_t last = o.last < 0 ? layout.records : std::min(o.last, layout.records);
  if (o.first > last) return reportFailure(file + ": has " + std::to_string(layout.records) + " frames");
  // Frames counted from 1 become indexes from 0: 90 to 100 turn into 89 to 99.
  const std::vector<int64_t> records = sheetRecords(o.first - 1, last - 1, layout.frameRate, o.choice);
  if (records.empty()) {
    return reportFailure(file + ": a frame every " + secondsText(o.choice.every) + " makes more than " +
                         std::to_string(ContactSheet::kMostFrames) + " frames");
  }
  if (Status written = writeSheet(reader, records, o.choice, out, WholeOutput::Link::kFollow); !written.ok()) {
    // After a requested stop the message goes out without the file's name, as the file is not at
    // fault.
    return reportFailure(stopRequested() ? written : written.prefixed(file));
  }
  // Goes to stderr because with OUT - the picture itself goes to standard output.
  std::fprintf(stderr, "a sheet of %zu frame%s written to %s\n", records.size(), records.size() == 1 ? "" : "s",
               out == "-" ? "standard output" : printable(out).c_str());
  if (!problems.lines.empty()) {
    return reportFailure(file + ": " + problemText(problems.lines) + "; its whole records were used");
  }
  return 0;
}
