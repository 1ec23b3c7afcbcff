#ifndef AVI2TESSRA_OUTPUT_OUTPUTFILE_H_
#define AVI2TESSRA_OUTPUT_OUTPUTFILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

// A file written front to back through a large buffer that hands only whole
// records to the file, so that whatever ends the process, the file holds the
// header and whole records.
//
// Every write to the disk is checked; the first failure is kept (as an errno
// value) and every later call reports it again, so a caller may check after
// any call. After a failed write to a regular file the file is cut back to
// its last whole record. A pipe, FIFO or terminal is written record by record
// as each one ends, a pipe's record only once the pipe has room for all of
// it; a stop requested while such an output is blocked drops the records
// still waiting (on anything but a pipe, a record already begun is given a
// moment to finish, so that none is cut unless the reader never reads again).
class OutputFile {
 public:
  // Allocates the buffer, before any file is created.
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing, creating it when it does not exist, but keeps
  // what it holds until begin(). Returns 0, or the errno value of the failure.
  int open(const char* path);
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Empties the file (a regular one) to be written from its start. Returns
  // false when that failed.
  bool begin();

  // Appends `size` bytes to the record under way. Returns false once any
  // write has failed.
  bool write(const void* data, size_t size);
  // Ends the record under way: from now on it may reach the file.
  bool endRecord();
  // Hands every whole record to the file and closes it; a record not ended
  // is dropped. Returns false when this or any earlier write failed; the file
  // is closed either way.
  bool close();

  // Bytes of whole records handed to write() since begin(), buffered or not.
  uint64_t size() const { return size_; }

  // The errno value of the first failed write, 0 when none failed.
  int error() const { return error_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  // Writes the ended records out of the buffer.
  bool flush();
  bool writeOut(const uint8_t* data, size_t size);
  // Waits until a pipe has room for `size` bytes; false when a stop came
  // first.
  bool waitForRoom(size_t size);

  int fd_ = -1;
  bool regular_ = true;
  int pipeCapacity_ = 0;  // of a pipe or FIFO, 0 for anything else
  bool dropped_ = false;  // a stop met a blocked output
  int error_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  size_t ended_ = 0;     // bytes of the buffer that belong to ended records
  uint64_t onDisk_ = 0;  // bytes of whole records in the file
  uint64_t size_ = 0;
};

#endif  // AVI2TESSRA_OUTPUT_OUTPUTFILE_H_
