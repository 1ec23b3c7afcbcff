#ifndef AVI2TESSRA_INPUT_AVIREADER_H_
#define AVI2TESSRA_INPUT_AVIREADER_H_

#include <cstdint>

#include "core/Records.h"

class ByteSource;
class ConsoleDialogue;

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
  AviReader(ByteSource& source, ConsoleDialogue& console) : source_(source), console_(console) {}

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
  // Reads the frame chunk whose header was just read into rows 0 to
  // height - 1 of `frame`, upright: the chunk stores the bottom row first, or
  // the top row first when `topDown`. Rows come from the payload only: what
  // it does not hold, or what lies past the end of the file, reads as 0
  // (black); what it holds beyond them is skipped, with its pad byte, so the
  // next chunk header is read where the chunk ends. Returns false, reading
  // nothing, when the payload is empty (a size of 0, or one that reads
  // negative): such a frame repeats the previous picture.
  bool readFrame(const ChunkHeader& header, int height, bool topDown, SourceFrame& frame);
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
  // Fills `row` with the next bytes of a frame's payload, `payloadLeft` of
  // them at most, and 0 for the rest.
  void readRow(SourceRow& row, uint32_t& payloadLeft);
  bool readMainHeader(StreamInfo& info);
  bool readVideoFormat(StreamInfo& info);

  ByteSource& source_;
  ConsoleDialogue& console_;
};

#endif  // AVI2TESSRA_INPUT_AVIREADER_H_
