#include "driver/FrameLoop.h"

#include "core/StopRequest.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"
#include "input/WavReader.h"
#include "output/OutputFile.h"
#include "output/TessraWriter.h"

namespace {

// While a read or write waits on a stalled pipe, "q" still stops the run.
FrameLoopHost* hostWhileStalled = nullptr;
void pollStopKeyWhileStalled() {
  if (hostWhileStalled && hostWhileStalled->pollKey() == "q") requestStop();
}

// True when a stop cut short a read stalled on a pipe: the frame under way is
// incomplete.
bool inputCut(const FrameLoopFiles& files) { return files.aviSource.cancelled() || files.wavSource.cancelled(); }

enum class FrameOutcome { kWritten, kDropped, kWriteFailed };

// Reads and encodes one frame, then writes its record. A frame chunk with an
// empty payload repeats the picture already in the frame store, with the
// frame's own sound.
FrameOutcome convertFrame(const StreamInfo& info, const ChunkHeader& chunk, const FrameLoopFiles& files,
                          FrameBuffers& buffers) {
  if (files.avi.readFrame(chunk, info.height, info.topDown, buffers.source)) {
    buffers.encoder.encode(buffers.source, info.height, info.dithering, buffers.frames);
  }
  files.wav.fetchSamples(info.samplesPerFrame, info.channels, buffers.audio);
  if (inputCut(files)) return FrameOutcome::kDropped;
  return writeRecord(files.out, buffers.frames, info.height, buffers.audio, info.channels) ? FrameOutcome::kWritten
                                                                                           : FrameOutcome::kWriteFailed;
}

FrameLoopResult walkChunks(const StreamInfo& info, const FrameLoopFiles& files, FrameBuffers& buffers,
                           FrameLoopHost& host) {
  int32_t framesWritten = 0;
  // A stream written to a pipe could not go back to fill in its frame count:
  // 0 there means no limit.
  int32_t frameLimit = info.totalFrames;
  for (;;) {
    const ChunkHeader chunk = files.avi.nextChunk();
    if (host.pollKey() == "q") return {FrameLoopEnd::kKey, framesWritten};
    if (stopRequested()) return {FrameLoopEnd::kStopRequest, framesWritten};
    if (files.avi.atEnd()) return {FrameLoopEnd::kEndOfFile, framesWritten};
    const AviReader::MovieChunk taken = files.avi.takeMovieChunk(chunk);
    switch (taken.kind) {
      case AviReader::MovieChunk::kList:
        // The frame-count rule is not applied after a list header.
        continue;
      case AviReader::MovieChunk::kFrame:
        switch (convertFrame(info, chunk, files, buffers)) {
          case FrameOutcome::kWriteFailed: return {FrameLoopEnd::kWriteFailed, framesWritten};
          case FrameOutcome::kDropped: return {FrameLoopEnd::kStopRequest, framesWritten};
          case FrameOutcome::kWritten: break;
        }
        ++framesWritten;
        host.frameWritten(buffers.frames, info.height, framesWritten);
        break;
      case AviReader::MovieChunk::kOther:
        // The main header of a large OpenDML file counts only its first part.
        if (framesWritten == 0 && static_cast<int32_t>(taken.allPartsFrames) > frameLimit) {
          frameLimit = static_cast<int32_t>(taken.allPartsFrames);
        }
        break;
    }
    if (frameLimit > 0 && framesWritten == frameLimit) return {FrameLoopEnd::kFrameCount, framesWritten};
  }
}

}  // namespace

FrameLoopResult runFrameLoop(const StreamInfo& info, const FrameLoopFiles& files, FrameBuffers& buffers,
                             FrameLoopHost& host) {
  hostWhileStalled = &host;
  setStopCheck(pollStopKeyWhileStalled);
  const FrameLoopResult result = walkChunks(info, files, buffers, host);
  setStopCheck(nullptr);
  hostWhileStalled = nullptr;
  return result;
}
