#ifndef AVI2TESSRA_CORE_FRAMESOURCE_H_
#define AVI2TESSRA_CORE_FRAMESOURCE_H_

#include <cstdint>
#include <string>

#include "core/Records.h"
#include "core/Status.h"
#include "core/StopRequest.h"

// Where the frame loop's pictures and sound come from: the walk over an AVI
// and a WAV file, or a video FFmpeg reads. The loop runs in turns; each turn
// first steps to the next unit of the input (an AVI chunk header, a frame
// time), then, once the loop has polled its keys, takes that unit.
class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // Steps to the next unit of the input, reading as little as tells what it
  // is. Afterwards atEnd() says whether the input has ended.
  virtual void advance() = 0;
  virtual bool atEnd() const = 0;

  enum class Taken {
    kPicture,  // `picture` points to a new picture, `audio` holds the frame's sound
    kRepeat,   // the picture before, shown again, with the frame's own sound
    kOther,    // something else passed over (a header, a list): no frame
    kEnd,      // the input ends here: no frame, and the loop ends
    kCut,      // a stop cut short a read stalled on a pipe: no frame
  };
  // Takes the unit stepped to, saying in `taken` what it was. For a new
  // picture `picture` points to its rows 0 to height - 1, in a frame the
  // source owns and leaves alone until the next call (so the picture reaches
  // the encoder without being copied); for a frame, samplesPerFrame samples
  // per channel go into `audio`. A failure when the input cannot be read on:
  // the loop then ends.
  virtual Status take(Taken& taken, const SourceFrame*& picture, AudioBlocks& audio) = 0;

  // The number of frames after which the loop ends, 0 or below for none. May
  // change as the input is walked.
  virtual int32_t frameLimit() const = 0;
  // What a read that waits on a stalled pipe calls every few milliseconds
  // (StallCheck); a source that never waits has nothing to do with it.
  virtual void whileStalled(const StallCheck& check) { (void)check; }
};

#endif  // AVI2TESSRA_CORE_FRAMESOURCE_H_
