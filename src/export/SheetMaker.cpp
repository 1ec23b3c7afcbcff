/*
 * Picks the records a contact sheet shows and draws them into one PNG picture. The list
 * sheetRecords() makes is what writeSheet() walks, reading one record at a time into the next
 * place on the sheet. Only the final writePng() touches the output path, so a failed read or an
 * earlier stop leaves the old file alone.
 */
#include "export/SheetMaker.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/StopRequest.h"
#include "export/ContactSheet.h"
#include "export/PngWriter.h"
#include "format/TessraReader.h"

std::vector<int64_t> sheetRecords(int64_t first, int64_t last, double frameRate, const SheetChoice& choice) {
  std::vector<int64_t> records;
  if (choice.every > 0) {
    // In frames, and it may be a fraction: 0.5 seconds at 25 frames a second is 12.5, giving
    // offsets 0, 12, 25, 37. Without a frame rate, one record.
    const double step = frameRate > 0 ? choice.every * frameRate : 1;
    for (int64_t k = 0;; ++k) {
      // Compared before it becomes an integer: a step of 1e300 frames has no
      // integer, and the sheet then shows the first frame alone.
      const double offset = std::floor(static_cast<double>(k) * step + 1e-9);
      if (!(offset <= static_cast<double>(last - first))) break;
      const int64_t record = first + static_cast<int64_t>(offset);
      // Also what ends the loop when the step is too small to move the offset.
      if (static_cast<int>(records.size()) == ContactSheet::kMostFrames) return {};
      records.push_back(record);
    }
    return records;
  }
  const int64_t count = std::min<int64_t>(choice.count, last - first + 1);
  // Five of records 0 to 9 are 0, 2, 4, 6 and 9. A count of 1 would divide by zero, so it takes
  // the first.
  for (int64_t k = 0; k < count; ++k) records.push_back(first + (count > 1 ? k * (last - first) / (count - 1) : 0));
  return records;
}

Status writeSheet(TessraReader& reader, const std::vector<int64_t>& records, const SheetChoice& choice,
                  const std::string& path, WholeOutput::Link link) {
  const TessraLayout& layout = reader.layout();
  ContactSheet sheet(static_cast<int>(records.size()), layout.header.height, choice.columns);
  auto record = std::make_unique<TessraRecord>();
  auto stopped = [&path] {
    return Status::stopped(stopWords() + " before the sheet was written; " + path + " stays as it was");
  };
  for (size_t k = 0; k < records.size(); ++k) {
    if (stopRequested()) return stopped();
    if (Status read = reader.readRecord(records[k], *record); !read.ok()) return read;
    const double seconds = layout.frameRate > 0 ? static_cast<double>(records[k]) / layout.frameRate : 0;
    sheet.place(static_cast<int>(k), record->frame, seconds);
  }
  if (stopRequested()) return stopped();
  return writePng(path, link, sheet.width(), sheet.height(), sheet.rgb(), PngStop::kGiveUp).prefixed(path);
}
