/*
 * Drives a conversion one unit at a time: the source fills the audio and offers a picture, the
 * encoder turns that into the frame store, and the record is written before the host hears of it.
 * The same key poll also serves as the stall check of source and output while the loop runs.
 */
#include "run/FrameLoop.h"

#include "core/FrameSource.h"
#include "core/StopRequest.h"
#include "format/TessraWriter.h"
#include "output/RecordOutput.h"

namespace {

FrameLoopResult walk(const FrameLoopParts& run) {
  const TessraHeader& header = run.header;
  FrameBuffers& buffers = run.buffers;
  int32_t framesWritten = 0;
  for (;;) {
    run.source.advance();
    if (run.host.pollKey() == "q") return {FrameLoopEnd::kKey, framesWritten};
    if (stopRequested()) return {FrameLoopEnd::kStopRequest, framesWritten};
    if (run.source.atEnd()) return {FrameLoopEnd::kEndOfFile, framesWritten};
    const SourceFrame* picture = nullptr;
    switch (run.source.take(picture, buffers.audio)) {
      case FrameSource::Taken::kEnd: return {FrameLoopEnd::kEndOfFile, framesWritten};
      case FrameSource::Taken::kCut: return {FrameLoopEnd::kStopRequest, framesWritten};
      case FrameSource::Taken::kFailed: return {FrameLoopEnd::kReadFailed, framesWritten};
      // Nothing is written or counted for such a unit, but the frame limit is still checked.
      case FrameSource::Taken::kOther: break;
      case FrameSource::Taken::kPicture:
        buffers.encoder->encode(*picture, header.height, buffers.frames);
        [[fallthrough]];
      // No encoding here: buffers.frames still holds the last encoded picture, which is written
      // again with this unit's audio.
      case FrameSource::Taken::kRepeat:
        if (!writeRecord(run.out, buffers.frames, header.height, buffers.audio, header.channels)) {
          return {FrameLoopEnd::kWriteFailed, framesWritten};
        }
        ++framesWritten;
        run.host.frameWritten(buffers.frames, header.height, framesWritten);
        break;
    }
    const int32_t limit = run.source.frameLimit();
    if (limit > 0 && framesWritten == limit) return {FrameLoopEnd::kFrameCount, framesWritten};
  }
}

}  // namespace

FrameLoopResult runFrameLoop(const FrameLoopParts& run) {
  // While a read or write waits on a stalled pipe, "q" still stops the run.
  const StallCheck pollStopKey = [&host = run.host] {
    // The press is used up here, so the stop travels as a request and the loop ends with
    // kStopRequest, not kKey.
    if (host.pollKey() == "q") requestStop();
  };
  run.source.whileStalled(pollStopKey);
  run.out.whileStalled(pollStopKey);
  const FrameLoopResult result = walk(run);
  // The check holds a reference to the host, so neither side may keep it once the run is over.
  run.source.whileStalled({});
  run.out.whileStalled({});
  return result;
}
