#include "input/AviFrameSource.h"

#include "input/ByteSource.h"
#include "input/WavReader.h"

AviFrameSource::AviFrameSource(const SourceInfo& info, int16_t samplesPerFrame, AviReader& avi, ByteSource& aviSource,
                               WavReader& wav, ByteSource& wavSource, Reporter& reporter)
    : info_(info),
      reporter_(reporter),
      samplesPerFrame_(samplesPerFrame),
      avi_(avi),
      aviSource_(aviSource),
      wav_(wav),
      wavSource_(wavSource),
      // A stream written to a pipe could not go back to fill in its frame
      // count: 0 there means no limit.
      frameLimit_(info.totalFrames) {}

void AviFrameSource::whileStalled(const StallCheck& check) {
  aviSource_.whileStalled(check);
  wavSource_.whileStalled(check);
}

void AviFrameSource::advance() {
  if (damage_.empty()) chunk_ = avi_.nextChunk();
}

bool AviFrameSource::atEnd() const { return !damage_.empty() || avi_.atEnd(); }

Status AviFrameSource::take(Taken& taken, const SourceFrame*& picture, AudioBlocks& audio) {
  // Damage ends the input, and is reported at the end.
  taken = takeUnit(picture, audio);
  return Status();
}

FrameSource::Taken AviFrameSource::takeUnit(const SourceFrame*& picture, AudioBlocks& audio) {
  const AviReader::MovieChunk chunk = avi_.takeMovieChunk(chunk_);
  switch (chunk.kind) {
    // A list header is stepped into; the frame limit cannot have changed
    // since the loop last looked, so it is one more unit passed over.
    case AviReader::MovieChunk::kList: return Taken::kOther;
    case AviReader::MovieChunk::kOther:
      // The main header of a large OpenDML file counts only its first part.
      if (!sawFrame_ && static_cast<int32_t>(chunk.allPartsFrames) > frameLimit_) {
        frameLimit_ = static_cast<int32_t>(chunk.allPartsFrames);
      }
      return Taken::kOther;
    case AviReader::MovieChunk::kFrame: break;
  }
  sawFrame_ = true;
  const AviReader::FrameRead read = avi_.readFrame(chunk_, info_.height, info_.topDown, *frame_);
  picture = frame_.get();
  if (read == AviReader::FrameRead::kDamaged) {
    damage_ = sizeInWords() + ", and no chunk follows where either would end: the input is damaged there";
    return Taken::kEnd;
  }
  if (read == AviReader::FrameRead::kSizeMended && sizesMended_++ == 0) firstMended_ = sizeInWords();
  ++framesTaken_;
  wav_.fetchSamples(samplesPerFrame_, info_.channels, audio);
  // A frame whose input a stop cut short while it stalled is incomplete.
  if (aviSource_.cancelled() || wavSource_.cancelled()) return Taken::kCut;
  return read == AviReader::FrameRead::kEmpty ? Taken::kRepeat : Taken::kPicture;
}

std::string AviFrameSource::sizeInWords() const {
  return "frame chunk " + std::to_string(framesTaken_ + 1) + " declares " +
         std::to_string(static_cast<uint32_t>(chunk_.size)) + " bytes where a frame has " +
         std::to_string(info_.height * kSourceRowBytes);
}

void AviFrameSource::finish() const {
  if (sizesMended_ > 0) {
    reporter_.report(firstMended_ + "; read as a whole frame, as the next chunk follows one" +
                    (sizesMended_ > 1 ? " (and " + std::to_string(sizesMended_ - 1) + " more like it)" : ""));
  }
  if (!damage_.empty()) reporter_.report(damage_);
  // A pipe's header counts no frames; a walk cut short by a stop ends early
  // by the user's own doing.
  const bool ended = !damage_.empty() || (avi_.atEnd() && !aviSource_.cancelled());
  if (ended && frameLimit_ > 0 && framesTaken_ < frameLimit_) {
    reporter_.report("the input ends early, after " + std::to_string(framesTaken_) + " of the " +
                    std::to_string(frameLimit_) + " frames it declares");
  }
}
