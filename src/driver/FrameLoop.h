#ifndef AVI2TESSRA_DRIVER_FRAMELOOP_H_
#define AVI2TESSRA_DRIVER_FRAMELOOP_H_

#include <cstdint>
#include <string>

#include "core/Records.h"
#include "ham/FrameEncoder.h"
#include "ham/PlaneInterleaver.h"

class AviReader;
class ByteSource;
class OutputFile;
class WavReader;

// What the frame loop needs from outside its files: the key poll, and a place
// for each frame written (the preview and the progress report).
class FrameLoopHost {
 public:
  virtual ~FrameLoopHost() = default;
  // One key press, taken without waiting; the empty text when none waits.
  // Exactly "q" stops the loop.
  virtual std::string pollKey() = 0;
  // Rows 0 to height - 1 of `store` have just been written as record number
  // `framesWritten` (counted from 1).
  virtual void frameWritten(const FrameStore& store, int height, int32_t framesWritten) = 0;
};

// The files of one run: the readers, the sources under them (whose stalls a
// stop may cut short) and the output.
struct FrameLoopFiles {
  AviReader& avi;
  const ByteSource& aviSource;
  WavReader& wav;
  const ByteSource& wavSource;
  OutputFile& out;
};

// The buffers of one run, created once and reused for every frame. `audio`
// holds samplesPerFrame samples per channel (deriveAudioTiming()).
struct FrameBuffers {
  SourceFrame source;
  FrameEncoder encoder;
  FrameStore frames;
  AudioBlocks audio;
};

enum class FrameLoopEnd {
  kKey,          // "q"
  kStopRequest,  // an interrupt, or "q" while a pipe stalled
  kEndOfFile,
  kFrameCount,   // the header's frame count has been written
  kWriteFailed,  // the output file reports why
};

struct FrameLoopResult {
  FrameLoopEnd end;
  int32_t framesWritten;
};

// Walks the video's chunks from where the header walk left it, converting
// every frame chunk into one record (header of the output written already),
// until a stop rule holds. After each chunk header: "q" or a stop request
// ends the loop, then the end of the file. A frame is always written whole;
// only one whose input a stop cut short while it stalled on a pipe is
// dropped. After a frame or another chunk (not after a list header) the loop
// ends once the frame count of `info` is reached; a count of 0 or below sets
// no limit, and an OpenDML count met before the first frame may raise it.
FrameLoopResult runFrameLoop(const StreamInfo& info, const FrameLoopFiles& files, FrameBuffers& buffers,
                             FrameLoopHost& host);

#endif  // AVI2TESSRA_DRIVER_FRAMELOOP_H_
