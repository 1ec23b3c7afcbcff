#include "input/WavReader.h"

#include "driver/ConsoleDialogue.h"
#include "input/ByteSource.h"
#include "output/TessraWriter.h"

namespace {

// Unsigned 8-bit PCM centres on 128: flipping the top bit gives b - 128.
inline int8_t toSigned(uint8_t sample) { return static_cast<int8_t>(sample ^ 0x80); }

}  // namespace

bool WavReader::readHeader(StreamInfo& info) {
  uint8_t tag[4];
  source_.read(tag, 4);
  if (tag[0] != 'R' || tag[1] != 'I' || tag[2] != 'F' || tag[3] != 'F') {
    console_.printText("specified audio file doesn't have a RIFF header!", true);
    return false;
  }
  source_.skip(20);  // RIFF size, form type, format tag and size, format code
  info.sampleRate = static_cast<int16_t>(source_.readU16());  // low 16 bits only
  source_.skip(6);   // high half of the rate, byte rate
  info.channels = static_cast<int16_t>(source_.readU16());    // block alignment
  source_.skip(16);  // bits per sample, data tag and size, six sample bytes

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
      left[i] = toSigned(source_.readByte());
      right[i] = toSigned(source_.readByte());
    }
  } else {
    for (int i = 0; i < samplesPerFrame; ++i) left[i] = toSigned(source_.readByte());
  }
}
