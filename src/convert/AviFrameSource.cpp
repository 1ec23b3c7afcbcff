#include "convert/AviFrameSource.h"

#include "input/ByteSource.h"
#include "input/WavReader.h"

AviFrameSource::AviFrameSource(const StreamInfo& info, AviReader& avi, const ByteSource& aviSource, WavReader& wav,
                               const ByteSource& wavSource)
    : info_(info),
      avi_(avi),
      aviSource_(aviSource),
      wav_(wav),
      wavSource_(wavSource),
      // A stream written to a pipe could not go back to fill in its frame
      // count: 0 there means no limit.
      frameLimit_(info.totalFrames) {}

void AviFrameSource::advance() { chunk_ = avi_.nextChunk(); }

bool AviFrameSource::atEnd() const { return avi_.atEnd(); }

FrameSource::Taken AviFrameSource::take(SourceFrame& frame, AudioBlocks& audio) {
  const AviReader::MovieChunk taken = avi_.takeMovieChunk(chunk_);
  switch (taken.kind) {
    case AviReader::MovieChunk::kList: return Taken::kList;
    case AviReader::MovieChunk::kOther:
      // The main header of a large OpenDML file counts only its first part.
      if (!sawFrame_ && static_cast<int32_t>(taken.allPartsFrames) > frameLimit_) {
        frameLimit_ = static_cast<int32_t>(taken.allPartsFrames);
      }
      return Taken::kOther;
    case AviReader::MovieChunk::kFrame: break;
  }
  sawFrame_ = true;
  const bool picture = avi_.readFrame(chunk_, info_.height, info_.topDown, frame);
  wav_.fetchSamples(info_.samplesPerFrame, info_.channels, audio);
  // A frame whose input a stop cut short while it stalled is incomplete.
  if (aviSource_.cancelled() || wavSource_.cancelled()) return Taken::kCut;
  return picture ? Taken::kPicture : Taken::kRepeat;
}
