#ifndef AVI2TESSRA_TESTS_SUPPORT_BIGFRAMES_H_
#define AVI2TESSRA_TESTS_SUPPORT_BIGFRAMES_H_

// Frames of the usual size (320 by 200) for runs that stop part way, and the
// checks on what such a run left behind.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RiffBuilder.h"

namespace big_frames {

constexpr int64_t kRecord = 200 * 240 + 440;  // 200 rows, 11025 Hz mono at 25 frames per second

// A frame chunk whose pixels are all `word`.
inline std::vector<uint8_t> frameChunk(uint16_t word) {
  RiffBuilder chunk;
  chunk.tag("00dc").u32(200 * 640);
  for (int i = 0; i < 200 * 320; ++i) chunk.u16(word);
  return chunk.bytes();
}

// The header of a video of 200-row frames counting `totalFrames`.
inline std::vector<uint8_t> videoHeader(uint32_t totalFrames) {
  AviParameters p;
  p.totalFrames = totalFrames;
  return aviHeader(p).bytes();
}

// A whole video of `frames` frames.
inline std::vector<uint8_t> video(int frames) {
  std::vector<uint8_t> bytes = videoHeader(static_cast<uint32_t>(frames));
  const std::vector<uint8_t> frame = frameChunk(0x1234);
  for (int f = 0; f < frames; ++f) bytes.insert(bytes.end(), frame.begin(), frame.end());
  return bytes;
}

inline int64_t fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The number of whole records in an output of `size` bytes, or -1 when it is
// not the header and whole records.
inline int64_t wholeRecords(int64_t size) {
  if (size < 14 || (size - 14) % kRecord != 0) return -1;
  return (size - 14) / kRecord;
}

}  // namespace big_frames

#endif  // AVI2TESSRA_TESTS_SUPPORT_BIGFRAMES_H_
