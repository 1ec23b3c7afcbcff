/*
 * Serialises a Tessra file piece by piece into a RecordOutput: writeHeader() once, then
 * writeRecord() for each frame. The header and each frame end with endRecord(), reached only when
 * every write before it has succeeded.
 */
#include "format/TessraWriter.h"

#include "core/ByteOrder.h"
#include "core/Records.h"
#include "output/RecordOutput.h"

bool writeHeader(RecordOutput& out, const TessraHeader& fields) {
  const int16_t inFileOrder[] = {fields.samplesPerFrame, fields.audioPeriod, fields.channels, fields.height,
                                 fields.width};
  uint8_t header[kTessraHeaderBytes] = {kTessraMagic[0], kTessraMagic[1], kTessraMagic[2], kTessraMagic[3]};
  int at = 4;
  for (int16_t field : inFileOrder) {
    // The 16-bit two's complement, high byte first.
    putBigEndian16(header + at, static_cast<uint16_t>(field));
    at += 2;
  }
  return out.write(header, sizeof header) && out.endRecord();
}

bool writeFrameRows(RecordOutput& out, const FrameStore& store, int16_t height) {
  for (int y = 0; y < height; ++y) {
    if (!out.write(rowAt(store, y), kPlanarRowBytes)) return false;
  }
  return true;
}

bool writeAudioBlocks(RecordOutput& out, const AudioBlocks& blocks, int16_t channels) {
  if (!out.write(blocks.left.data(), blocks.left.size())) return false;
  // With any other channel count the right block is left out, whatever it holds.
  if (channels == 2 && !out.write(blocks.right.data(), blocks.right.size())) return false;
  return out.endRecord();
}

bool writeRecord(RecordOutput& out, const FrameStore& store, int16_t height, const AudioBlocks& blocks,
                 int16_t channels) {
  // Rows go first because the sound call ends the record; after a failed row no sound is written
  // and endRecord() is not called.
  return writeFrameRows(out, store, height) && writeAudioBlocks(out, blocks, channels);
}
