#ifndef AVI2TESSRA_OUTPUT_OUTPUTFILE_H_
#define AVI2TESSRA_OUTPUT_OUTPUTFILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Status.h"
#include "core/StopRequest.h"
#include "core/WholeOutput.h"
#include "output/RecordOutput.h"

// A file written front to back through a large buffer that hands only whole
// records to the file, so that whatever ends the process, the file holds the
// header and whole records.
//
// The output is placed as every command's is (WholeOutput): a regular file
// (or a name not yet taken) is never written in place: the records go to a
// new file beside it, which replaces it at finish() when the caller keeps
// the result, and is removed otherwise, so that a run that ends with nothing
// to show leaves the old output as it was. A FIFO, a character device and
// "-", standard output (a pipe, a terminal...), are written directly;
// anything else is refused.
//
// Every write to the disk is checked; the first failure is kept and every
// later call returns it again, so a caller may check after any call. After a failed write to a regular file the file is
// cut back to the last whole record that reached it. A pipe, FIFO or terminal is written record by record as each one
// ends, a pipe's record only once the pipe has room for all of it; a stop requested while such an output is blocked
// drops the records still waiting (on anything but a pipe, a record already begun is given a moment to finish, so that
// none is cut unless the reader never reads again).
class OutputFile : public RecordOutput {
 public:
  // Allocates the buffer, before any file is created.
  OutputFile();
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Gets `path` ready for writing ("-": standard output): a directory, a
  // block device or socket, a file that may not be written, or a place where
  // no new file can be made is refused, its failure in words (errorText()).
  // The old output is left as it is. A failure names the folder when it was
  // the folder that took no new file.
  OpenStatus open(const char* path);
  bool isOpen() const { return output_.isOpen(); }
  int fd() const { return output_.fd(); }
  // True when the records go to a new file that finish() puts in place.
  bool replacesOnFinish() const { return output_.replaces(); }
  // Starts writing: a failure when the output is not open or has failed.
  Status begin() override;

  // Appends `size` bytes to the record under way; once any write has
  // failed, that failure.
  Status write(const void* data, size_t size) override;
  // Ends the record under way: from now on it may reach the file.
  Status endRecord() override;
  // Hands every whole record to the file and closes it; a record not ended
  // is dropped. With `keep`, what was written then replaces the output;
  // without it, the output is left as it was (a directly written output
  // keeps what reached it). After a failed write the output is replaced
  // only when the new file holds at least one record after the first (the
  // header). Returns the failure of this or any earlier write, or of the
  // replacing; the file is closed either way.
  Status finish(bool keep) override;

  // Bytes of whole records handed to write() since begin(), buffered or not.
  uint64_t size() const override { return size_; }
  // Records that reached the file, pipe or device whole since begin(), the
  // first (the header) among them: on a pipe whose reader stopped, fewer
  // than were handed to write().
  uint64_t recordsReached() const override { return recordsOnDisk_; }

  // The first failure, in the C library's words ("No space left on
  // device"); ok when none failed.
  Status status() const;
  // What a write that waits on a stalled pipe, or on room in one, calls
  // every few milliseconds (StallCheck); empty for nothing.
  void whileStalled(StallCheck check) override { whileStalled_ = std::move(check); }
  // True when a stop left part of a record in a pipe, FIFO or terminal
  // whose reader no longer took it: that output then ends in a cut record.
  bool endsInCutRecord() const override { return cut_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  // Takes the open output, all counts from zero.
  void startWriting();

  // Writes the ended records out of the buffer.
  bool flush();
  // Writes `size` bytes; returns how many reached the file.
  size_t writeOut(const uint8_t* data, size_t size);
  // Waits until a pipe has room for `size` bytes; false when a stop came
  // first.
  bool waitForRoom(size_t size);
  void closeFd();

  WholeOutput output_;
  int fd_ = -1;  // output_.fd() while open
  bool regular_ = true;
  int pipeCapacity_ = 0;  // of a pipe or FIFO, 0 for anything else
  bool dropped_ = false;  // a stop met a blocked output
  StallCheck whileStalled_;
  bool cut_ = false;        // and part of a record had gone out already
  Status failure_;          // the first failure
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  size_t ended_ = 0;                // bytes of the buffer that belong to ended records
  std::vector<size_t> recordEnds_;  // where each ended record in the buffer ends
  uint64_t onDisk_ = 0;             // bytes of whole records in the file
  uint64_t recordsOnDisk_ = 0;      // the header counts as one
  uint64_t size_ = 0;
};

#endif  // AVI2TESSRA_OUTPUT_OUTPUTFILE_H_
