#include <memory>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "driver/ConsoleDialogue.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/PlaneInterleaver.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"

int fuzzAviInput(const uint8_t* data, size_t size) {
  ConsoleDialogue console(nullDevice(), nullDevice());
  ByteSource source;
  source.openMemory(data, size);
  AviReader avi(source, console);
  StreamInfo info;
  if (!avi.walkHeader(info)) return 0;
  // Without a main header the resolution is never read and stays 0.
  FUZZ_CHECK(info.width == 320 || info.width == 0);
  FUZZ_CHECK(info.height <= kMaxHeight);

  static SourceRow row;
  static Ham6LineEncoder encoder;
  static auto store = std::make_unique<FrameStore>();
  auto sink = [&](int x, int y, uint32_t colour) {
    FUZZ_CHECK(x >= 0 && x < kRowPixels && y >= 0 && y < info.height);
    FUZZ_CHECK((colour & 0xFF0F0F0F) == 0);  // 4-bit components times 16
  };
  int32_t framesWritten = 0;
  int32_t frameLimit = info.totalFrames;
  for (;;) {
    uint64_t before = source.position();
    ChunkHeader chunk = avi.nextChunk();
    FUZZ_CHECK(source.position() == before + 8);
    if (avi.atEnd()) break;
    switch (avi.takeMovieChunk(chunk, framesWritten == 0, frameLimit)) {
      case AviReader::MovieChunk::kList:
        continue;
      case AviReader::MovieChunk::kFrame:
        if (avi.beginFrame(chunk)) {
          for (int y = info.height - 1; y >= 0; --y) {
            avi.readRow(row);
            const HamRow& codes = encoder.encodeRow(row, static_cast<int16_t>(y), (y & 2) != 0, sink);
            storeRow(codes, y, *store);
          }
          avi.endFrame();
        }
        ++framesWritten;
        break;
      case AviReader::MovieChunk::kOther:
        break;
    }
    if (frameLimit > 0 && framesWritten == frameLimit) break;
  }
  return 0;
}

#ifdef AVI2TESSRA_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzAviInput(data, size); }
#endif
