#ifndef AVI2TESSRA_EXPORT_SHEETMAKER_H_
#define AVI2TESSRA_EXPORT_SHEETMAKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/Status.h"
#include "core/WholeOutput.h"

class TessraReader;

// Which frames a contact sheet shows, and how it lays them out.
struct SheetChoice {
  int count = 24;    // frames spread evenly, the first and the last among them
  double every = 0;  // above 0: instead, a frame every this many seconds
  int columns = 6;
};

// The records (0-based) a sheet of records first to last shows, in order:
// `count` spread evenly over them, or one every `every` seconds of frames
// at `frameRate` from the first. Empty when --every would make more than
// ContactSheet::kMostFrames.
std::vector<int64_t> sheetRecords(int64_t first, int64_t last, double frameRate, const SheetChoice& choice);

// Reads just the records `records` and writes their sheet to `path` as a
// PNG picture (writePng(), `link` as there). A failure says what failed; a
// stop requested meanwhile (stopRequested()) writes nothing and says so.
Status writeSheet(TessraReader& reader, const std::vector<int64_t>& records, const SheetChoice& choice,
                  const std::string& path, WholeOutput::Link link);

#endif  // AVI2TESSRA_EXPORT_SHEETMAKER_H_
