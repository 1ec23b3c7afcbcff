#ifndef AVI2TESSRA_OUTPUT_RECORDOUTPUT_H_
#define AVI2TESSRA_OUTPUT_RECORDOUTPUT_H_

#include <cstddef>

#include "core/Status.h"
#include "core/StopRequest.h"

// Where a Tessra file's records go, record by record: what the writer and
// the frame loop need of an output. OutputFile is the real one; tests write
// to memory through it too.
class RecordOutput {
 public:
  virtual ~RecordOutput() = default;

  // Appends `size` bytes to the record under way. Once any write has
  // failed, this and every later call return that failure.
  virtual Status write(const void* data, size_t size) = 0;
  // Ends the record under way: from now on it may reach the output. Once
  // any write has failed, returns that failure.
  virtual Status endRecord() = 0;
  // What a write that waits on a stalled pipe calls every few milliseconds
  // (StallCheck); empty for nothing.
  virtual void whileStalled(StallCheck check) = 0;
};

#endif  // AVI2TESSRA_OUTPUT_RECORDOUTPUT_H_
