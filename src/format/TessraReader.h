#ifndef AVI2TESSRA_FORMAT_TESSRAREADER_H_
#define AVI2TESSRA_FORMAT_TESSRAREADER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/Reporter.h"
#include "core/Status.h"
#include "format/TessraFormat.h"

// What a file's size and header make of it. Every count is computed in 64
// bits from the header's 16-bit fields and checked against the file's size.
struct TessraLayout {
  uint64_t fileSize = 0;
  bool magic = false;  // begins with "TESS"
  TessraHeader header;
  int64_t recordLength = 0;   // planar rows, then one or two sound blocks
  int64_t records = 0;        // whole records
  int64_t trailingBytes = 0;  // of a last record cut short
  double sampleRate = 0;      // Hz, from the audio period's clock ticks
  double frameRate = 0;       // frames per second the sound implies
  double duration = 0;        // seconds
  double bytesPerSecond = 0;  // what playing it needs of its medium (RateBudget.h)
};

// True when a player can use the header: every field in its range.
bool headerUsable(const TessraLayout& layout);

// The one rule `info`, `export` and `play` go by. A file is sound when it has
// no problem (layOut()). Its frames can be used when the header is usable and
// at least one whole record follows it: `export` and `play` refuse a file
// whose frames cannot be used, and use the whole records of one whose last
// record is cut short, saying so and ending with the same status as `info`.
bool framesUsable(const TessraLayout& layout);
// The problems in one line, the words all three commands use.
std::string problemText(const std::vector<std::string>& problems);

// Reads the header from the first bytes of a file of `fileSize` bytes
// (`bytes` holds min(14, fileSize) of them) and lays the file out, telling
// `problems` each thing a player could not use, in words, in the order
// found: none for a sound file.
TessraLayout layOut(const uint8_t* bytes, uint64_t fileSize, Reporter& problems);

// One frame record as read.
struct TessraRecord {
  FrameStore frame;           // rows 0 to height - 1
  std::vector<int8_t> left;   // samplesPerFrame samples
  std::vector<int8_t> right;  // only for two channels
};

// A Tessra file opened for reading frames in any order. Nothing is
// allocated from a size the file claims beyond what its 16-bit header
// fields allow (at most about 115 KiB a record).
class TessraReader {
 public:
  // Tells `problems` what layOut() finds a player could not use, as each
  // file is opened; `problems` outlives the reader.
  explicit TessraReader(Reporter& problems) : problems_(problems) {}
  ~TessraReader();
  TessraReader(const TessraReader&) = delete;
  TessraReader& operator=(const TessraReader&) = delete;

  // Opens `path`. A failure says why it cannot be read (the C library's
  // words: "No such file or directory", "Is a directory"...).
  Status open(const std::string& path);
  // Reads from `size` bytes at `data`, which must outlive the reader.
  void openMemory(const uint8_t* data, size_t size);

  const TessraLayout& layout() const { return layout_; }
  // True when the frames can be read: headerUsable().
  bool framesReadable() const;

  // Reads record `index` (0-based). REQUIRES: framesReadable() and index <
  // layout().records. A failure ("could not read frame N", counted from
  // 1) when the read failed.
  Status readRecord(int64_t index, TessraRecord& record);

  // How many bytes of the file have been read so far.
  uint64_t bytesRead() const { return bytesRead_; }

 private:
  bool readAt(uint64_t offset, void* destination, size_t size);

  int fd_ = -1;
  const uint8_t* memory_ = nullptr;
  TessraLayout layout_;
  Reporter& problems_;
  std::vector<uint8_t> buffer_;
  uint64_t bytesRead_ = 0;
};

#endif  // AVI2TESSRA_FORMAT_TESSRAREADER_H_
