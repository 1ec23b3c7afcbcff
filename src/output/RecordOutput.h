#ifndef AVI2TESSRA_OUTPUT_RECORDOUTPUT_H_
#define AVI2TESSRA_OUTPUT_RECORDOUTPUT_H_

#include <cstddef>
#include <cstdint>

#include "core/Status.h"
#include "core/StopRequest.h"

// Where a Tessra file's records go, record by record: what the writer, the
// frame loop and a conversion run need of an output. OutputFile is the real
// one; tests write to memory through it too.
class RecordOutput {
 public:
  virtual ~RecordOutput() = default;

  // Starts writing: a failure when the output cannot be written.
  virtual Status begin() = 0;

  // Appends `size` bytes to the record under way. Once any write has
  // failed, this and every later call return that failure.
  virtual Status write(const void* data, size_t size) = 0;
  // Ends the record under way: from now on it may reach the output. Once
  // any write has failed, returns that failure.
  virtual Status endRecord() = 0;
  // What a write that waits on a stalled pipe calls every few milliseconds
  // (StallCheck); empty for nothing.
  virtual void whileStalled(StallCheck check) = 0;
  // Hands every whole record on and ends the output, what was written kept
  // with `keep` (OutputFile::finish()). Returns the first failure of any
  // call, this one's among them.
  virtual Status finish(bool keep) = 0;

  // Bytes of whole records handed to write() since begin().
  virtual uint64_t size() const = 0;
  // Records that reached the reader whole since begin(), the first (the
  // header) among them.
  virtual uint64_t recordsReached() const = 0;
  // True when the output ends in part of a record its reader did not take.
  virtual bool endsInCutRecord() const = 0;
};

#endif  // AVI2TESSRA_OUTPUT_RECORDOUTPUT_H_
