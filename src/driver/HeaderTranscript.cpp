/*
 * Turns the outcome of the AVI and WAV header walks into console lines and a Status. For the
 * video, a listener handed to the reader prints fields during the walk, so values read before a
 * refusal are already on the console when its message follows. For the sound, the reader returns a
 * verdict first, and the values are printed only once it is accepted. Both paths refuse through
 * one helper, so the printed text and the returned Status agree.
 */
#include "driver/HeaderTranscript.h"

#include <string>

#include "console/ConsoleDialogue.h"
#include "input/AviReader.h"
#include "input/WavReader.h"

namespace {

// Prints each header value as the walk reads it.
class HeaderLines : public AviHeaderListener {
 public:
  explicit HeaderLines(ConsoleDialogue& console) : console_(console) {}

  void fieldRead(Field field, int32_t value) override {
    switch (field) {
      case Field::kFramesPerSecond:
        console_.printText("FPS: ", false);
        // The cast keeps the low 16 bits, read as signed: 65856 would print as 320. The frame
        // count below is printed at its full 32 bits.
        console_.printNumber(static_cast<int16_t>(value));
        break;
      case Field::kTotalFrames:
        console_.printText("Frames: ", false);
        console_.printNumber(value);
        break;
      case Field::kWidth:
        console_.printText("Horizontal Resolution: ", false);
        console_.printNumber(static_cast<int16_t>(value));
        break;
      case Field::kHeight:
        console_.printText("Vertical Resolution: ", false);
        console_.printNumber(static_cast<int16_t>(value));
        break;
      case Field::kBitDepth:
        console_.printText("bit depth: ", false);
        // Any depth but 16 and 24 leaves the line open for the next question.
        if (value == 24) console_.printText("24", true);
        if (value == 16) console_.printText("15/16", true);
        break;
    }
  }

 private:
  ConsoleDialogue& console_;
};

// Null means accepted to walkAviHeader(), so each new AviRefusal needs its own case here: one that
// fell through to the final return would pass as a good file.
const char* refusalMessage(AviRefusal refusal) {
  switch (refusal) {
    case AviRefusal::kNone: return nullptr;
    case AviRefusal::kNoRiffHeader: return "The specified file doesn't have a RIFF header!";
    case AviRefusal::kWidth: return "horizontal resolutions other than 320 are not supported!";
    case AviRefusal::kHeight: return "vertical resolutions greater than 216 are not supported!";
    case AviRefusal::kNoRows: return "vertical resolutions below 1 are not supported!";
    case AviRefusal::kBitDepth24: return "24-bits not supported!";
    case AviRefusal::kNoVideoStream: return "The specified file doesn't have a video stream!";
  }
  return nullptr;
}

// Prints `message` as the refusal it is.
Status refuse(const std::string& message, ConsoleDialogue& console) {
  // Printed here once; runConversion() and chooseSoundFile() test only ok() and add no text of
  // their own.
  console.printText(message, true);
  return Status::refused(message);
}

}  // namespace

Status walkAviHeader(AviReader& reader, SourceInfo& info, ConsoleDialogue& console) {
  HeaderLines lines(console);
  const char* refused = refusalMessage(reader.walkHeader(info, lines));
  return refused ? refuse(refused, console) : Status();
}

Status readWavHeader(WavReader& reader, SourceInfo& info, ConsoleDialogue& console) {
  const WavHeader header = reader.readHeader(info);
  switch (header.verdict) {
    case WavHeader::Verdict::kNoRiffHeader: return refuse("specified audio file doesn't have a RIFF header!", console);
    case WavHeader::Verdict::kNotConvertible:
      // The values found are spelled out so that the user can see which one to convert: a 16-bit
      // PCM stereo file at 44100 Hz gives "format 1, 16 bits, 2 channels, 44100 Hz".
      return refuse("specified audio file is not 8-bit PCM mono or stereo at 110 to 32767 Hz (found: format " +
                        std::to_string(header.formatCode) + ", " + std::to_string(header.bitsPerSample) + " bits, " +
                        std::to_string(header.channels) + " channels, " + std::to_string(header.sampleRate) + " Hz)!",
                    console);
    case WavHeader::Verdict::kAccepted: break;
  }
  console.printText("samplerate: ", false);
  console.printNumber(info.sampleRate);
  console.printText("channels: ", false);
  console.printNumber(info.channels);
  return Status();
}
