/*
 * Lays out a Tessra file from its size and first 14 bytes, then reads single records at computed
 * offsets. open() or openMemory() comes first: each fills layout_ through layOut(), and
 * readRecord() relies on the lengths and counts found there. Reads from a file and from memory
 * meet in readAt(), which checks them against layout_.fileSize. A bad header is reported to
 * problems_ and does not make open() fail, so framesReadable() has to be asked separately.
 */
#include "format/TessraReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/ErrorText.h"
#include "format/RateBudget.h"

namespace {

// The bytes FF FE become -2, so the range checks see a negative field and not a large one.
int16_t signedBigEndian16(const uint8_t* bytes) { return static_cast<int16_t>(bigEndian16(bytes)); }

}  // namespace

TessraLayout layOut(const uint8_t* bytes, uint64_t fileSize, Reporter& problems) {
  TessraLayout layout;
  bool anyProblem = false;
  auto problem = [&](const std::string& words) {
    problems.report(words);
    anyProblem = true;
  };
  layout.fileSize = fileSize;
  // The early returns leave the remaining fields at zero, which headerUsable() refuses.
  if (fileSize == 0) {
    problem("empty file");
    return layout;
  }
  TessraHeader& h = layout.header;
  layout.magic = fileSize >= 4 && std::memcmp(bytes, kTessraMagic, 4) == 0;
  if (!layout.magic || fileSize < static_cast<uint64_t>(kTessraHeaderBytes)) {
    problem(layout.magic ? "header cut short (" + std::to_string(fileSize) + " of 14 bytes)"
                         : "not a Tessra file (it does not begin with \"TESS\")");
    return layout;
  }
  h.samplesPerFrame = signedBigEndian16(bytes + 4);
  h.audioPeriod = signedBigEndian16(bytes + 6);
  h.channels = signedBigEndian16(bytes + 8);
  h.height = signedBigEndian16(bytes + 10);
  h.width = signedBigEndian16(bytes + 12);

  // A bad field does not end the layout: each is reported, and the lengths below are still worked
  // out with what is usable.
  if (h.audioPeriod <= 0) problem("audio period of " + std::to_string(h.audioPeriod));
  if (h.height <= 0 || h.height > kMaxHeight) problem("height of " + std::to_string(h.height));
  if (h.width != kRowPixels) problem("width of " + std::to_string(h.width));
  if (h.channels != 1 && h.channels != 2) problem(std::to_string(h.channels) + " channels");
  if (h.samplesPerFrame <= 0) {
    problem(std::to_string(h.samplesPerFrame) + " samples per frame: no frame rate");
  }

  // The record as the writer lays it out: rows, then one block, or two for
  // stereo. A negative sample count makes empty blocks.
  const int64_t rows = h.height > 0 ? int64_t{h.height} * kPlanarRowBytes : 0;
  const int64_t blocks = h.channels == 2 ? 2 : 1;
  // For 216 rows of 240 bytes and 882 mono samples this is 51840 + 882 = 52722 bytes. A file of
  // 105558 bytes then has a body of 105544: two whole records and 100 trailing bytes.
  layout.recordLength = rows + blocks * (h.samplesPerFrame > 0 ? h.samplesPerFrame : 0);
  const uint64_t body = fileSize - kTessraHeaderBytes;
  if (layout.recordLength > 0) {
    layout.records = static_cast<int64_t>(body / static_cast<uint64_t>(layout.recordLength));
    layout.trailingBytes = static_cast<int64_t>(body % static_cast<uint64_t>(layout.recordLength));
  } else {
    layout.trailingBytes = static_cast<int64_t>(body);
  }
  // Said only when nothing else is wrong, as with a good header and no body; a bad field already
  // explains why there are no records.
  if (layout.records == 0 && !anyProblem) problem("no whole record");
  if (layout.trailingBytes > 0) {
    problem("partial last record (" + std::to_string(layout.trailingBytes) + " bytes)");
  }
  // The period is a whole number of ticks, so the rates are near those asked: period 162 gives
  // about 22096 Hz, and with 882 samples a frame about 25.05 frames a second.
  if (h.audioPeriod > 0) layout.sampleRate = double{kAudioClockHz} / h.audioPeriod;
  if (layout.sampleRate > 0 && h.samplesPerFrame > 0) {
    layout.frameRate = layout.sampleRate / h.samplesPerFrame;
    layout.duration = static_cast<double>(layout.records) / layout.frameRate;
    layout.bytesPerSecond = bytesPerSecond(h);
  }
  return layout;
}

TessraReader::~TessraReader() {
  if (fd_ >= 0) close(fd_);
}

Status TessraReader::open(const std::string& path) {
  // Opened without waiting: a FIFO would otherwise block the open until
  // something writes to it. Only a regular file is read.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return Status::fromErrno(errno);
  struct stat info;
  if (fstat(fd_, &info) != 0) return Status::fromErrno(errno);
  // A directory can be opened for reading without an error, so it is refused here, in the C
  // library's words.
  if (S_ISDIR(info.st_mode)) return Status::fromErrno(EISDIR);
  if (!S_ISREG(info.st_mode)) return Status::failure("not a regular file");
  uint8_t header[kTessraHeaderBytes] = {};
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // Set before the header is read: readAt() refuses whatever lies beyond this size, which is still
  // 0 in a new reader.
  layout_.fileSize = size;
  // A file shorter than the header is read only as far as it goes; layOut() then reports it by its
  // size.
  if (!readAt(0, header, static_cast<size_t>(std::min<uint64_t>(size, sizeof header)))) {
    return Status::failure(errno != 0 ? errorText(errno) : "could not be read");
  }
  layout_ = layOut(header, size, problems_);
  return Status();
}

void TessraReader::openMemory(const uint8_t* data, size_t size) {
  // A non-null memory_ is what makes readAt() copy from here and not use the descriptor.
  memory_ = data;
  layout_ = layOut(data, size, problems_);
  layout_.fileSize = size;
}

bool headerUsable(const TessraLayout& layout) {
  const TessraHeader& h = layout.header;
  return layout.magic && layout.fileSize >= static_cast<uint64_t>(kTessraHeaderBytes) && h.audioPeriod > 0 &&
         h.height > 0 && h.height <= kMaxHeight && h.width == kRowPixels && (h.channels == 1 || h.channels == 2) &&
         h.samplesPerFrame > 0;
}

bool framesUsable(const TessraLayout& layout) { return headerUsable(layout) && layout.records > 0; }

std::string problemText(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
  return text;
}

bool TessraReader::framesReadable() const { return headerUsable(layout_); }

bool TessraReader::readAt(uint64_t offset, void* destination, size_t size) {
  // Compared by subtraction, since offset + size could wrap around and pass.
  if (offset > layout_.fileSize || size > layout_.fileSize - offset) return false;
  bytesRead_ += size;
  if (memory_) {
    std::memcpy(destination, memory_ + offset, size);
    return true;
  }
  auto* out = static_cast<uint8_t*>(destination);
  while (size > 0) {
    // pread() may return fewer bytes than asked, so the loop goes on from where it stopped. It
    // takes its own offset, which lets records be read in any order without seeking.
    const ssize_t got = pread(fd_, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // 0 is the end of the file, met when it has shrunk since it was opened; going on would loop
    // forever.
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

Status TessraReader::readRecord(int64_t index, TessraRecord& record) {
  const Status unread = Status::failure("could not read frame " + std::to_string(index + 1));
  if (!framesReadable() || index < 0 || index >= layout_.records) return unread;
  const TessraHeader& h = layout_.header;
  buffer_.resize(static_cast<size_t>(layout_.recordLength));
  // With records of 52722 bytes, index 2 begins at 14 + 105444 = 105458.
  const uint64_t offset =
      kTessraHeaderBytes + static_cast<uint64_t>(index) * static_cast<uint64_t>(layout_.recordLength);
  // The whole record goes into buffer_ first, so a failed read leaves the caller's record as it
  // was.
  if (!readAt(offset, buffer_.data(), buffer_.size())) return unread;
  const size_t rows = static_cast<size_t>(h.height) * kPlanarRowBytes;
  std::memcpy(record.frame.bytes.data(), buffer_.data(), rows);
  const size_t samples = h.samplesPerFrame > 0 ? static_cast<size_t>(h.samplesPerFrame) : 0;
  const int8_t* sound = reinterpret_cast<const int8_t*>(buffer_.data() + rows);
  record.left.assign(sound, sound + samples);
  if (h.channels == 2) {
    record.right.assign(sound + samples, sound + 2 * samples);
  } else {
    // The caller may reuse one record for many reads, so an earlier right block must not linger.
    record.right.clear();
  }
  return Status();
}
