#include "input/AviReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ByteOrder.h"
#include "input/ByteSource.h"

namespace {

// Bytes of a header chunk's payload that the walk reads before skipping the
// rest of it.
constexpr int16_t kMainHeaderBytesRead = 40;
constexpr int16_t kStreamHeaderBytesRead = 4;
constexpr int16_t kVideoFormatBytesRead = 16;

constexpr int16_t kSupportedWidth = 320;

// The low 16 bits of a value, read as a signed number.
int16_t low16(uint32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

bool isFrameTag(const Tag& tag) { return tag.is("00dc") || tag.is("00db"); }

int16_t framesPerSecondFrom(int32_t microsecondsPerFrame) {
  if (microsecondsPerFrame == 0) return INT16_MIN;
  // nearbyint rounds halves to the even neighbour in the default mode.
  double rounded = std::nearbyint(1000000.0 / microsecondsPerFrame);
  if (rounded < INT16_MIN || rounded > INT16_MAX) return INT16_MIN;
  return static_cast<int16_t>(rounded);
}

Tag AviReader::readTag() {
  uint8_t bytes[4];
  source_.read(bytes, 4);
  Tag tag;
  while (tag.length < 4 && bytes[tag.length] != 0) {
    tag.chars[tag.length] = static_cast<char>(bytes[tag.length]);
    ++tag.length;
  }
  return tag;
}

ChunkHeader AviReader::nextChunk() {
  ChunkHeader header;
  header.tag = readTag();
  header.size = static_cast<int32_t>(source_.readU32());
  return header;
}

bool AviReader::atEnd() const { return source_.atEnd(); }

void AviReader::enterList() { source_.skip(4); }

void AviReader::skipChunk(const ChunkHeader& header) {
  if (header.size < 0) return;
  uint64_t size = static_cast<uint64_t>(header.size);
  source_.skip(size + (size & 1));
}

void AviReader::readRow(SourceRow& row, uint32_t& payloadLeft) {
  const size_t taken = std::min<size_t>(row.size(), payloadLeft);
  source_.read(row.data(), taken);
  std::memset(row.data() + taken, 0, row.size() - taken);
  payloadLeft -= static_cast<uint32_t>(taken);
}

bool AviReader::chunkFollowsAt(uint64_t ahead, uint32_t frameBytes) {
  if (ahead > ByteSource::kMostAhead) return false;
  uint8_t bytes[8];
  const size_t there = source_.peek(ahead, bytes, sizeof bytes);
  if (there == 0) return source_.position() + ahead == source_.length();
  if (there < sizeof bytes) return false;
  Tag tag;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = bytes[i];
    const bool tagCharacter = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
    if (!tagCharacter) return false;
    tag.chars[tag.length++] = static_cast<char>(c);
  }
  if (!isFrameTag(tag)) return true;
  const uint32_t size = littleEndian32(bytes + 4);
  return size == 0 || size == frameBytes;
}

AviReader::FrameRead AviReader::readFrame(const ChunkHeader& header, int height, bool topDown, SourceFrame& frame) {
  const uint32_t frameBytes = static_cast<uint32_t>(height) * kSourceRowBytes;
  uint32_t payloadLeft = static_cast<uint32_t>(header.size);
  FrameRead read = FrameRead::kPicture;
  if (header.size == 0) {
    // An empty chunk (a dropped frame) is followed at once by the next
    // chunk's header; a 0 followed by a whole frame and a chunk after it is
    // a size never filled in.
    if (chunkFollowsAt(0, frameBytes) || !chunkFollowsAt(frameBytes, frameBytes)) return FrameRead::kEmpty;
    payloadLeft = frameBytes;
    read = FrameRead::kSizeMended;
  }
  if (payloadLeft != frameBytes) {
    if (header.size > 0 && chunkFollowsAt(uint64_t{payloadLeft} + (payloadLeft & 1), frameBytes)) {
      // A short or padded chunk, as it says.
    } else if (chunkFollowsAt(frameBytes, frameBytes)) {
      payloadLeft = frameBytes;
      read = FrameRead::kSizeMended;
    } else if (header.size < 0 && chunkFollowsAt(0, frameBytes)) {
      return FrameRead::kEmpty;
    } else if (header.size > 0 && source_.position() + std::min(payloadLeft, frameBytes) >= source_.length()) {
      // The last chunk, cut short by the end of the file: what it holds is
      // read, the rest of the frame is black.
    } else {
      return FrameRead::kDamaged;
    }
  }
  const uint32_t pad = payloadLeft & 1;
  if (frame.rows.size() < static_cast<size_t>(height)) frame.rows.resize(static_cast<size_t>(height));
  if (topDown) {
    for (int y = 0; y < height; ++y) readRow(frame.rows[y], payloadLeft);
  } else {
    for (int y = height - 1; y >= 0; --y) readRow(frame.rows[y], payloadLeft);
  }
  source_.skip(uint64_t{payloadLeft} + pad);
  return read;
}

uint32_t AviReader::readDmlhTotalFrames(const ChunkHeader& header) {
  if (header.size < 4) {
    skipChunk(header);
    return 0;
  }
  uint32_t total = source_.readU32();
  // The rest has the parity of the whole payload, so its pad byte goes too.
  skipChunk(ChunkHeader{header.tag, header.size - 4});
  return total;
}

AviReader::MovieChunk AviReader::takeMovieChunk(const ChunkHeader& header) {
  MovieChunk chunk;
  if (header.tag.is("LIST") || header.tag.is("RIFF")) {
    enterList();
    chunk.kind = MovieChunk::kList;
  } else if (isFrameTag(header.tag)) {
    chunk.kind = MovieChunk::kFrame;
  } else if (header.tag.is("dmlh")) {
    chunk.allPartsFrames = readDmlhTotalFrames(header);
  } else {
    skipChunk(header);
  }
  return chunk;
}

void AviReader::skipRestOfHeaderChunk(int32_t size, int16_t bytesRead) {
  // These chunks keep their size in 16 bits; the remainder wraps the same way.
  int16_t left = low16(static_cast<uint32_t>(low16(static_cast<uint32_t>(size)) - bytesRead));
  if (left <= 0) return;
  source_.skip(static_cast<uint64_t>(left));
  if (size & 1) source_.skip(1);
}

AviRefusal AviReader::readMainHeader(SourceInfo& info, AviHeaderListener& listener) {
  using Field = AviHeaderListener::Field;
  info.framesPerSecond = framesPerSecondFrom(static_cast<int32_t>(source_.readU32()));
  listener.fieldRead(Field::kFramesPerSecond, info.framesPerSecond);

  source_.skip(12);  // maximum bytes per second, padding granularity, flags
  info.totalFrames = static_cast<int32_t>(source_.readU32());
  listener.fieldRead(Field::kTotalFrames, info.totalFrames);

  source_.skip(12);  // initial frames, number of streams, suggested buffer size
  info.width = low16(source_.readU32());
  listener.fieldRead(Field::kWidth, info.width);
  if (info.width != kSupportedWidth) return AviRefusal::kWidth;

  info.height = low16(source_.readU32());
  listener.fieldRead(Field::kHeight, info.height);
  if (info.height > kMaxHeight) return AviRefusal::kHeight;
  // No frame of the output can have fewer than one row.
  if (info.height < 1) return AviRefusal::kNoRows;
  return AviRefusal::kNone;
}

AviRefusal AviReader::readVideoFormat(SourceInfo& info, AviHeaderListener& listener) {
  int32_t size = static_cast<int32_t>(source_.readU32());
  source_.skip(8);  // format header size, width
  int32_t formatHeight = static_cast<int32_t>(source_.readU32());
  source_.skip(2);  // planes
  info.bitDepth = static_cast<int16_t>(source_.readU16());
  info.topDown = formatHeight < 0;
  listener.fieldRead(AviHeaderListener::Field::kBitDepth, info.bitDepth);
  if (info.bitDepth == 24) return AviRefusal::kBitDepth24;
  skipRestOfHeaderChunk(size, kVideoFormatBytesRead);
  return AviRefusal::kNone;
}

AviRefusal AviReader::walkHeader(SourceInfo& info, AviHeaderListener& listener) {
  if (!readTag().is("RIFF")) return AviRefusal::kNoRiffHeader;
  source_.skip(8);  // RIFF size and form type, neither looked at

  for (;;) {
    ChunkHeader header = nextChunk();
    if (atEnd()) return AviRefusal::kNoVideoStream;
    // A video stream header hands the chunk after it back to this dispatch.
    for (bool dispatch = true; dispatch;) {
      dispatch = false;
      if (header.tag.is("LIST")) {
        enterList();
      } else if (header.tag.is("avih")) {
        const AviRefusal refusal = readMainHeader(info, listener);
        if (refusal != AviRefusal::kNone) return refusal;
        skipRestOfHeaderChunk(header.size, kMainHeaderBytesRead);
      } else if (header.tag.is("strh")) {
        Tag streamType = readTag();
        skipRestOfHeaderChunk(header.size, kStreamHeaderBytesRead);
        if (streamType.is("vids")) {
          Tag next = readTag();
          if (next.is("strf")) return readVideoFormat(info, listener);
          header.tag = next;
          header.size = static_cast<int32_t>(source_.readU32());
          dispatch = true;
        }
      } else {
        skipChunk(header);
      }
    }
  }
}
