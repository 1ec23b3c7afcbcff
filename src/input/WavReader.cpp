#include "input/WavReader.h"

#include "core/ByteOrder.h"
#include "input/ByteSource.h"

namespace {

// Unsigned 8-bit PCM centres on 128: flipping the top bit gives b - 128.
inline int8_t toSigned(uint8_t sample) { return static_cast<int8_t>(sample ^ 0x80); }

// Past the end of the file the sound is silent.
inline int8_t sampleFrom(int byte) { return byte < 0 ? 0 : toSigned(static_cast<uint8_t>(byte)); }

constexpr size_t kFirstSampleOffset = kWavFirstSampleOffset;
constexpr uint16_t kPcmFormat = 1;
constexpr uint32_t kLowestRate = kLowestSoundRate;
constexpr uint32_t kHighestRate = kHighestSoundRate;

// What a Tessra record can carry: one signed byte per sample and channel.
bool convertible(const WavHeader& f) {
  return f.formatCode == kPcmFormat && (f.channels == 1 || f.channels == 2) && f.blockAlign == f.channels &&
         f.bitsPerSample == 8 && f.sampleRate >= kLowestRate && f.sampleRate <= kHighestRate;
}

}  // namespace

WavHeader WavReader::readHeader(SourceInfo& info) {
  WavHeader header;
  uint8_t bytes[kFirstSampleOffset] = {};
  source_.read(bytes, 4);
  if (bytes[0] != 'R' || bytes[1] != 'I' || bytes[2] != 'F' || bytes[3] != 'F') return header;
  // Offsets 4 to 49: the canonical 16-byte format chunk, the data chunk's
  // header and its first six sample bytes, which are never used.
  source_.read(bytes + 4, sizeof bytes - 4);
  header.formatCode = littleEndian16(bytes + 20);
  header.channels = littleEndian16(bytes + 22);
  header.sampleRate = littleEndian32(bytes + 24);
  header.blockAlign = littleEndian16(bytes + 32);
  header.bitsPerSample = littleEndian16(bytes + 34);
  if (!convertible(header)) {
    header.verdict = WavHeader::Verdict::kNotConvertible;
    return header;
  }
  header.verdict = WavHeader::Verdict::kAccepted;
  info.sampleRate = static_cast<int16_t>(header.sampleRate);
  info.channels = static_cast<int16_t>(header.blockAlign);
  return header;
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
