#ifndef AVI2TESSRA_FORMAT_TESSRAWRITER_H_
#define AVI2TESSRA_FORMAT_TESSRAWRITER_H_

#include <cstdint>

#include "core/Records.h"
#include "core/Status.h"
#include "format/TessraFormat.h"

class RecordOutput;
struct FrameStore;

// Writes the parts of a Tessra file (TessraFormat.h) to an output. Each
// returns the output's failure once a write to `out` has failed.

Status writeHeader(RecordOutput& out, const TessraHeader& header);
// Rows 0 to height - 1 of `store`, 240 bytes each; nothing for height <= 0.
Status writeFrameRows(RecordOutput& out, const FrameStore& store, int16_t height);
// The left block whole, then the right one when `channels` is exactly 2;
// this ends the frame record, which from then on may reach the file.
Status writeAudioBlocks(RecordOutput& out, const AudioBlocks& blocks, int16_t channels);

// One frame record: writeFrameRows(), then writeAudioBlocks().
Status writeRecord(RecordOutput& out, const FrameStore& store, int16_t height, const AudioBlocks& blocks,
                   int16_t channels);

#endif  // AVI2TESSRA_FORMAT_TESSRAWRITER_H_
