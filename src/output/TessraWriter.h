#ifndef AVI2TESSRA_OUTPUT_TESSRAWRITER_H_
#define AVI2TESSRA_OUTPUT_TESSRAWRITER_H_

#include <cstdint>
#include <vector>

#include "core/Records.h"

class OutputFile;
struct FrameStore;

// A Tessra file is a 14-byte header, "TESS" and five big-endian 16-bit
// fields (samples per frame, audio period, channels, height, width), then one
// record per video frame: the frame's `height` rows of six bitplanes, top row
// first, then the left audio block and, for stereo only, the right one.

constexpr int kTessraHeaderBytes = 14;
// The clock whose ticks measure the audio period.
constexpr int32_t kAudioClockHz = 3579545;

// samplesPerFrame: floor(sampleRate / framesPerSecond) AND 0x7FFE (so even and
// at most 32766; 0 when framesPerSecond is 0).
int16_t samplesPerFrameFor(int16_t sampleRate, int16_t framesPerSecond);
// floor(3579545 / sampleRate), or -32768 when that does not fit 16 bits.
int16_t audioPeriodFor(int16_t sampleRate);

// Sets `samplesPerFrame` and `audioPeriod` of `info` from its rates and
// creates both blocks zero-filled with `samplesPerFrame` samples each.
void deriveAudioTiming(StreamInfo& info, AudioBlocks& blocks);

// Each returns false once a write to `out` has failed.
bool writeHeader(OutputFile& out, const StreamInfo& info);
// Rows 0 to height - 1 of `store`, 240 bytes each; nothing for height <= 0.
bool writeFrameRows(OutputFile& out, const FrameStore& store, int16_t height);
// The left block whole, then the right one when `channels` is exactly 2;
// this ends the frame record, which from then on may reach the file.
bool writeAudioBlocks(OutputFile& out, const AudioBlocks& blocks, int16_t channels);

// One frame record: writeFrameRows(), then writeAudioBlocks().
bool writeRecord(OutputFile& out, const FrameStore& store, int16_t height, const AudioBlocks& blocks, int16_t channels);

#endif  // AVI2TESSRA_OUTPUT_TESSRAWRITER_H_
