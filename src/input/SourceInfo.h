#ifndef AVI2TESSRA_INPUT_SOURCEINFO_H_
#define AVI2TESSRA_INPUT_SOURCEINFO_H_

// The records of the AVI and WAV readers: RIFF tags and chunk headers, and
// what the two files' headers say.

#include <cstdint>

// A RIFF tag: the four bytes read, up to the first zero byte.
struct Tag {
  char chars[4] = {0, 0, 0, 0};
  uint8_t length = 0;

  // True only for a full four-character tag equal to `text`, case included.
  bool is(const char (&text)[5]) const {
    return length == 4 && chars[0] == text[0] && chars[1] == text[1] && chars[2] == text[2] && chars[3] == text[3];
  }
};

// A chunk's tag and its size, the 32-bit little-endian field held signed.
struct ChunkHeader {
  Tag tag;
  int32_t size = 0;
};

// What an AVI file and its WAV sound file say of the stream, each field set
// once by the header walks. The output's header is made from it by
// headerFor().
struct SourceInfo {
  // From the AVI main header and the first video stream's format.
  int16_t framesPerSecond = 0;
  int32_t totalFrames = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t bitDepth = 0;
  // A negative height in the video format marks frames stored top row first.
  bool topDown = false;

  // From the WAV header.
  int16_t sampleRate = 0;
  int16_t channels = 0;
};

#endif  // AVI2TESSRA_INPUT_SOURCEINFO_H_
