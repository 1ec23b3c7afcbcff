#ifndef AVI2TESSRA_INPUT_AVIREADER_H_
#define AVI2TESSRA_INPUT_AVIREADER_H_

#include <cstdint>

#include "driver/StreamInfo.h"
#include "ham/HamTypes.h"

class ByteSource;
class ConsoleDialogue;

// A RIFF tag: the four bytes read, up to the first zero byte.
struct Tag {
  char chars[4] = {0, 0, 0, 0};
  uint8_t length = 0;

  // True only for a full four-character tag equal to `text`, case included.
  bool is(const char (&text)[5]) const {
    return length == 4 && chars[0] == text[0] && chars[1] == text[1] &&
           chars[2] == text[2] && chars[3] == text[3];
  }
};

// A chunk's tag and its size, the 32-bit little-endian field held signed.
struct ChunkHeader {
  Tag tag;
  int32_t size = 0;
};

// True for the video frame tags "00dc" and "00db".
bool isFrameTag(const Tag& tag);

// Frames per second from the main header's microseconds per frame: rounded to
// the nearest integer, halves to even; -32768 when it has no value in 16 bits.
int16_t framesPerSecondFrom(int32_t microsecondsPerFrame);

// Reads an uncompressed AVI front to back: first the header walk, then, chunk
// by chunk, the movie walk that the frame loop drives. Never seeks and never
// allocates.
class AviReader {
 public:
  AviReader(ByteSource& source, ConsoleDialogue& console)
      : source_(source), console_(console) {}

  // Walks the header from the start of the file up to the first video
  // stream's format, printing the report lines and filling the video fields
  // of `info`. Returns false after printing the refusal message when the file
  // cannot be converted. On success the read position lies just after the
  // video format chunk.
  bool walkHeader(StreamInfo& info);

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
  // Starts on the payload of the frame chunk whose header was just read.
  // Returns false when the payload is empty (a size of 0, or one that reads
  // negative): such a frame repeats the previous picture and has no rows.
  bool beginFrame(const ChunkHeader& header);
  // Fills `row` with the next 640 bytes of the frame's payload. What lies
  // past the payload, or past the end of the file, reads as 0 (black).
  // REQUIRES: beginFrame() returned true.
  void readRow(SourceRow& row);
  // Passes over what the rows left of the frame's payload, and its pad byte,
  // so that the next chunk header is read where the chunk ends.
  void endFrame();
  // Reads the payload of a "dmlh" chunk just read and returns its total
  // frame count, leaving the position after the chunk.
  uint32_t readDmlhTotalFrames(const ChunkHeader& header);

  // What the movie walk makes of the chunk whose header was just read.
  enum class MovieChunk {
    kList,   // a "LIST" or "RIFF" header, stepped into
    kFrame,  // a video frame: its rows are next, for the caller to read
    kOther,  // any other chunk, passed over
  };
  // Steps into lists and the further RIFF parts of a large file and passes
  // over every chunk that is not a frame. An OpenDML "dmlh" chunk met
  // before the first frame (`beforeFirstFrame`) counts the frames of every
  // part, while the main header counts only the first: a larger count raises
  // `frameLimit`.
  MovieChunk takeMovieChunk(const ChunkHeader& header, bool beforeFirstFrame, int32_t& frameLimit);

 private:
  Tag readTag();
  // Skips what is left of a header chunk whose size holder is 16-bit.
  void skipRestOfHeaderChunk(int32_t size, int16_t bytesRead);
  bool readMainHeader(StreamInfo& info);
  bool readVideoFormat(StreamInfo& info);

  ByteSource& source_;
  ConsoleDialogue& console_;
  // What is left of the current frame chunk's payload, and its pad byte.
  uint32_t frameBytesLeft_ = 0;
  uint32_t framePad_ = 0;
};

#endif  // AVI2TESSRA_INPUT_AVIREADER_H_
