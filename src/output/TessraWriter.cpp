/*
 * Derives the audio timing and sends the header and frame records to an OutputFile.
 * deriveAudioTiming() sets two of the fields writeHeader() copies, so it belongs before it, and it
 * sizes the blocks that writeAudioBlocks() later writes whole. A frame's rows and sound form one
 * record because the audio step alone ends it.
 */
#include "output/TessraWriter.h"

#include "core/ByteOrder.h"
#include "ham/PlaneInterleaver.h"
#include "output/OutputFile.h"

namespace {

// Division rounded toward minus infinity. REQUIRES: divisor != 0.
int32_t floorDivide(int32_t dividend, int32_t divisor) {
  int32_t quotient = dividend / divisor;
  // C++ division drops the fraction, so an inexact quotient of mixed signs is one too high: -7 / 2
  // gives -3, which becomes -4.
  if (dividend % divisor != 0 && ((dividend < 0) != (divisor < 0))) --quotient;
  return quotient;
}

}  // namespace

int16_t samplesPerFrameFor(int16_t sampleRate, int16_t framesPerSecond) {
  // INT32_MIN has its low bits clear, so the mask turns a zero frame rate into 0; 22050 over 12
  // gives 1837, then 1836.
  int32_t whole = framesPerSecond == 0 ? INT32_MIN : floorDivide(sampleRate, framesPerSecond);
  // Even, and clear of the sign: a negative quotient keeps only bits 1-14.
  return static_cast<int16_t>(static_cast<uint32_t>(whole) & 0x7FFEu);
}

int16_t audioPeriodFor(int16_t sampleRate) {
  if (sampleRate == 0) return INT16_MIN;
  int32_t period = floorDivide(kAudioClockHz, sampleRate);
  // Rates from 1 to 109 end here: 109 gives 32839, too big for 16 bits, while 110 gives 32541.
  if (period < INT16_MIN || period > INT16_MAX) return INT16_MIN;
  return static_cast<int16_t>(period);
}

void deriveAudioTiming(StreamInfo& info, AudioBlocks& blocks) {
  info.samplesPerFrame = samplesPerFrameFor(info.sampleRate, info.framesPerSecond);
  info.audioPeriod = audioPeriodFor(info.sampleRate);
  blocks.left.assign(static_cast<size_t>(info.samplesPerFrame), 0);
  blocks.right.assign(static_cast<size_t>(info.samplesPerFrame), 0);
}

bool writeHeader(OutputFile& out, const StreamInfo& info) {
  const int16_t fields[] = {info.samplesPerFrame, info.audioPeriod, info.channels, info.height, info.width};
  uint8_t header[kTessraHeaderBytes] = {'T', 'E', 'S', 'S'};
  int at = 4;
  for (int16_t field : fields) {
    // The 16-bit two's complement, high byte first.
    putBigEndian16(header + at, static_cast<uint16_t>(field));
    at += 2;
  }
  return out.write(header, sizeof header) && out.endRecord();
}

// Leaves the record open: writeAudioBlocks() must follow before these rows count as a whole
// record.
bool writeFrameRows(OutputFile& out, const FrameStore& store, int16_t height) {
  for (int y = 0; y < height; ++y) {
    if (!out.write(rowAt(store, y), kPlanarRowBytes)) return false;
  }
  return true;
}

bool writeAudioBlocks(OutputFile& out, const AudioBlocks& blocks, int16_t channels) {
  if (!out.write(blocks.left.data(), blocks.left.size())) return false;
  if (channels == 2 && !out.write(blocks.right.data(), blocks.right.size())) return false;
  return out.endRecord();
}

bool writeRecord(OutputFile& out, const FrameStore& store, int16_t height, const AudioBlocks& blocks,
                 int16_t channels) {
  return writeFrameRows(out, store, height) && writeAudioBlocks(out, blocks, channels);
}
