/*
 * Puts out the header, and each frame's picture rows followed by its sound, as records, stopping
 * at the first failed write so that a record is ended only once its bytes have been accepted.
 */
#include "format/TessraWriter.h"

#include "core/ByteOrder.h"
#include "core/Records.h"
#include "output/RecordOutput.h"

Status writeHeader(RecordOutput& out, const TessraHeader& fields) {
  const int16_t inFileOrder[] = {fields.samplesPerFrame, fields.audioPeriod, fields.channels, fields.height,
                                 fields.width};
  uint8_t header[kTessraHeaderBytes] = {kTessraMagic[0], kTessraMagic[1], kTessraMagic[2], kTessraMagic[3]};
  // The fields follow the four magic bytes, at offsets 4, 6, 8, 10 and 12.
  int at = 4;
  for (int16_t field : inFileOrder) {
    // The 16-bit two's complement, high byte first.
    putBigEndian16(header + at, static_cast<uint16_t>(field));
    at += 2;
  }
  if (Status written = out.write(header, sizeof header); !written.ok()) return written;
  return out.endRecord();
}

Status writeFrameRows(RecordOutput& out, const FrameStore& store, int16_t height) {
  for (int y = 0; y < height; ++y) {
    if (Status written = out.write(rowAt(store, y), kPlanarRowBytes); !written.ok()) return written;
  }
  // The record stays open here: ending it would part the picture from its sound, which
  // writeAudioBlocks() adds before it ends both as one.
  return Status();
}

Status writeAudioBlocks(RecordOutput& out, const AudioBlocks& blocks, int16_t channels) {
  if (Status written = out.write(blocks.left.data(), blocks.left.size()); !written.ok()) return written;
  if (channels == 2) {
    if (Status written = out.write(blocks.right.data(), blocks.right.size()); !written.ok()) return written;
  }
  return out.endRecord();
}

Status writeRecord(RecordOutput& out, const FrameStore& store, int16_t height, const AudioBlocks& blocks,
                   int16_t channels) {
  if (Status written = writeFrameRows(out, store, height); !written.ok()) return written;
  return writeAudioBlocks(out, blocks, channels);
}
