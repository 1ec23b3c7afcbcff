/*
 * Lays out arbitrary bytes as a Tessra file and aborts when the reader's answers disagree with
 * each other or with the size of the input. The layout decides whether records may be read; each
 * one is then read and turned into a picture, and a read past the last must fail.
 */
#include <memory>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "export/FramePicture.h"
#include "format/TessraReader.h"

// A file of any bytes laid out and every record read and decoded, as
// tessra info, export and play do.
int fuzzTessraInput(const uint8_t* data, size_t size) {
  ReportList problems;
  TessraReader reader(problems);
  reader.openMemory(data, size);
  const TessraLayout& layout = reader.layout();
  FUZZ_CHECK(layout.records >= 0 && layout.trailingBytes >= 0);
  // This must hold both ways: a fault without a report aborts, and so does a report without a
  // fault.
  FUZZ_CHECK(problems.lines.empty() ==
             (layout.trailingBytes == 0 && reader.framesReadable() && layout.header.width == 320 &&
              layout.header.audioPeriod > 0 && (layout.header.channels == 1 || layout.header.channels == 2) &&
              layout.header.samplesPerFrame > 0 && layout.records > 0));
  FUZZ_CHECK(framesUsable(layout) == (reader.framesReadable() && layout.records > 0));
  if (!reader.framesReadable()) return 0;
  // For example, one mono record of 200 rows and 440 samples with 5 bytes after it: 14 + 48440 + 5
  // = 48459.
  FUZZ_CHECK(static_cast<uint64_t>(14 + layout.records * layout.recordLength + layout.trailingBytes) == size);
  static auto record = std::make_unique<TessraRecord>();
  for (int64_t i = 0; i < layout.records; ++i) {
    FUZZ_CHECK(reader.readRecord(i, *record).ok());
    FUZZ_CHECK(framePicture(record->frame, layout.header.height, 1).size() ==
               static_cast<size_t>(layout.header.height) * 320 * 3);
  }
  FUZZ_CHECK(!reader.readRecord(layout.records, *record).ok());
  return 0;
}

#ifdef AVI2TESSRA_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzTessraInput(data, size); }
#endif
