#ifndef AVI2TESSRA_INPUT_AVIREADER_H_
#define AVI2TESSRA_INPUT_AVIREADER_H_

#include <cstdint>

#include "core/Records.h"
#include "input/SourceInfo.h"

class ByteSource;

// True for the video frame tags "00dc" and "00db".
bool isFrameTag(const Tag& tag);

// Frames per second from the main header's microseconds per frame: rounded to
// the nearest integer, halves to even; -32768 when it has no value in 16 bits.
int16_t framesPerSecondFrom(int32_t microsecondsPerFrame);

// What the header walk reads, told to its caller as it reads it, so that the
// caller can report each value in the order the file holds them (a file with
// two main headers tells them twice).
class AviHeaderListener {
 public:
  enum class Field {
    kFramesPerSecond,  // from the main header's microseconds per frame
    kTotalFrames,
    kWidth,
    kHeight,
    kBitDepth,  // from the video stream's format; the last field read
  };
  virtual ~AviHeaderListener() = default;
  virtual void fieldRead(Field field, int32_t value) = 0;
};

// Why the header walk refused a file.
enum class AviRefusal {
  kNone,           // accepted
  kNoRiffHeader,   // the file does not begin with "RIFF" (or is empty)
  kWidth,          // a width other than 320, right after that field
  kHeight,         // more than 216 rows, right after that field
  kNoRows,         // fewer than 1 row (the low 16 bits read signed)
  kBitDepth24,     // 24 bits a pixel, right after that field
  kNoVideoStream,  // the file ended before a video stream's format
};

// Reads an uncompressed AVI front to back: first the header walk, then, chunk
// by chunk, the movie walk that the frame loop drives. Never seeks and never
// allocates.
class AviReader {
 public:
  explicit AviReader(ByteSource& source) : source_(source) {}

  // Walks the header from the start of the file up to the first video
  // stream's format, filling the video fields of `info` and telling
  // `listener` each as it is read. Returns why the file cannot be converted,
  // or kNone; then the read position lies just after the video format chunk.
  AviRefusal walkHeader(SourceInfo& info, AviHeaderListener& listener);

  ChunkHeader nextChunk();
  // True once the read position has reached the length the file had when it
  // was opened.
  bool atEnd() const;
  // Reads and drops the four-byte type after a "LIST" (or "RIFF") header, so
  // that the next chunk read is the list's first.
  void enterList();
  // Passes over the payload of the chunk just read and its pad byte. A
  // negative size skips nothing.
  void skipChunk(const ChunkHeader& header);
  // What readFrame() made of a frame chunk.
  enum class FrameRead {
    kPicture,     // read from its payload
    kEmpty,       // no payload: the frame repeats the picture before
    kSizeMended,  // its size disagreed with the frame, and the next chunk
                  // lies where a whole frame ends: read as a whole frame
    kDamaged,     // its size disagreed with the frame, and no chunk lies
                  // where either ends: nothing read, nothing after it can
                  // be trusted
  };
  // Reads the frame chunk whose header was just read into rows 0 to
  // height - 1 of `frame`, upright: the chunk stores the bottom row first, or
  // the top row first when `topDown`. Rows come from the payload only: what
  // it does not hold, or what lies past the end of the file, reads as 0
  // (black); what it holds beyond them is skipped, with its pad byte, so the
  // next chunk header is read where the chunk ends. A payload of size 0 is
  // empty. A size other than the frame's is believed only when a chunk
  // header (or the end of the file) follows where it says the chunk ends.
  // `frame` gets at least `height` rows.
  FrameRead readFrame(const ChunkHeader& header, int height, bool topDown, SourceFrame& frame);
  // Reads the payload of a "dmlh" chunk just read and returns its total
  // frame count, leaving the position after the chunk.
  uint32_t readDmlhTotalFrames(const ChunkHeader& header);

  // What the movie walk makes of the chunk whose header was just read.
  struct MovieChunk {
    enum Kind {
      kList,   // a "LIST" or "RIFF" header, stepped into
      kFrame,  // a video frame: its payload is next, for readFrame()
      kOther,  // any other chunk, passed over
    };
    Kind kind = kOther;
    // From an OpenDML "dmlh" chunk: the frames of every RIFF part, where the
    // main header counts only the first part's. 0 for any other chunk.
    uint32_t allPartsFrames = 0;
  };
  // Steps into lists and the further RIFF parts of a large file and passes
  // over every chunk that is not a frame.
  MovieChunk takeMovieChunk(const ChunkHeader& header);

 private:
  Tag readTag();
  // Skips what is left of a header chunk whose size holder is 16-bit.
  void skipRestOfHeaderChunk(int32_t size, int16_t bytesRead);
  // Whether a chunk header, or the end of the file, lies `ahead` bytes past
  // the read position. A frame's header must also give a frame's size.
  bool chunkFollowsAt(uint64_t ahead, uint32_t frameBytes);
  // Fills `row` with the next bytes of a frame's payload, `payloadLeft` of
  // them at most, and 0 for the rest.
  void readRow(SourceRow& row, uint32_t& payloadLeft);
  AviRefusal readMainHeader(SourceInfo& info, AviHeaderListener& listener);
  AviRefusal readVideoFormat(SourceInfo& info, AviHeaderListener& listener);

  ByteSource& source_;
};

#endif  // AVI2TESSRA_INPUT_AVIREADER_H_
