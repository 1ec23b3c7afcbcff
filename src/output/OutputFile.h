#ifndef AVI2TESSRA_OUTPUT_OUTPUTFILE_H_
#define AVI2TESSRA_OUTPUT_OUTPUTFILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

// A file written front to back through a large buffer. Every write to the
// disk is checked; the first failure is kept (as an errno value) and every
// later call reports it again, so a caller may check after any call.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates `path`, or truncates it to length 0, for writing from its start.
  // Returns 0, or the errno value of the failure.
  int create(const char* path);
  bool isOpen() const { return fd_ >= 0; }

  // Appends `size` bytes. Returns false once any write has failed.
  bool write(const void* data, size_t size);
  // Flushes what is buffered and closes the file. Returns false when this or
  // any earlier write failed; the file is closed either way.
  bool close();

  // Bytes handed to write() since create(), buffered or not.
  uint64_t size() const { return size_; }

  // The errno value of the first failed write, 0 when none failed.
  int error() const { return error_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  bool flush();

  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  uint64_t size_ = 0;
};

#endif  // AVI2TESSRA_OUTPUT_OUTPUTFILE_H_
