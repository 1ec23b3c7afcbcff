#include "input/WavReader.h"

#include <string>

#include "console/ConsoleDialogue.h"
#include "input/ByteSource.h"

namespace {

// Unsigned 8-bit PCM centres on 128: flipping the top bit gives b - 128.
inline int8_t toSigned(uint8_t sample) { return static_cast<int8_t>(sample ^ 0x80); }

// Past the end of the file the sound is silent.
inline int8_t sampleFrom(int byte) { return byte < 0 ? 0 : toSigned(static_cast<uint8_t>(byte)); }

constexpr size_t kFirstSampleOffset = 50;
constexpr uint16_t kPcmFormat = 1;
constexpr uint32_t kLowestRate = 110;  // 3579545 / 110 still fits the 16-bit period
constexpr uint32_t kHighestRate = 32767;

// The fields of a canonical format chunk, at their fixed offsets.
struct WavFormat {
  uint16_t code, channels;
  uint32_t sampleRate;
  uint16_t blockAlign, bitsPerSample;
};

uint16_t u16At(const uint8_t* bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }

WavFormat canonicalFormat(const uint8_t* header) {
  return WavFormat{u16At(header, 20), u16At(header, 22),
                   static_cast<uint32_t>(u16At(header, 24)) | (static_cast<uint32_t>(u16At(header, 26)) << 16),
                   u16At(header, 32), u16At(header, 34)};
}

// What a Tessra record can carry: one signed byte per sample and channel.
bool convertible(const WavFormat& f) {
  return f.code == kPcmFormat && (f.channels == 1 || f.channels == 2) && f.blockAlign == f.channels &&
         f.bitsPerSample == 8 && f.sampleRate >= kLowestRate && f.sampleRate <= kHighestRate;
}

}  // namespace

bool WavReader::readHeader(StreamInfo& info) {
  uint8_t tag[4];
  source_.read(tag, 4);
  if (tag[0] != 'R' || tag[1] != 'I' || tag[2] != 'F' || tag[3] != 'F') {
    console_.printText("specified audio file doesn't have a RIFF header!", true);
    return false;
  }
  // Offsets 4 to 49: the canonical 16-byte format chunk, the data chunk's
  // header and its first six sample bytes, which are never used.
  uint8_t header[kFirstSampleOffset] = {};
  source_.read(header + 4, sizeof header - 4);
  const WavFormat format = canonicalFormat(header);
  if (!convertible(format)) {
    console_.printText("specified audio file is not 8-bit PCM mono or stereo at 110 to 32767 Hz (found: format " +
                           std::to_string(format.code) + ", " + std::to_string(format.bitsPerSample) + " bits, " +
                           std::to_string(format.channels) + " channels, " + std::to_string(format.sampleRate) +
                           " Hz)!",
                       true);
    return false;
  }
  info.sampleRate = static_cast<int16_t>(format.sampleRate);
  info.channels = static_cast<int16_t>(format.blockAlign);

  console_.printText("samplerate: ", false);
  console_.printNumber(info.sampleRate);
  console_.printText("channels: ", false);
  console_.printNumber(info.channels);
  return true;
}

void WavReader::fetchSamples(int16_t samplesPerFrame, int16_t channels, AudioBlocks& blocks) {
  int8_t* left = blocks.left.data();
  int8_t* right = blocks.right.data();
  if (channels == 2) {
    for (int i = 0; i < samplesPerFrame; ++i) {
      left[i] = sampleFrom(source_.nextByte());
      right[i] = sampleFrom(source_.nextByte());
    }
  } else {
    for (int i = 0; i < samplesPerFrame; ++i) left[i] = sampleFrom(source_.nextByte());
  }
}
