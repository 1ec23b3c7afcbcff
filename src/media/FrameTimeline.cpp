#include "media/FrameTimeline.h"

#include <algorithm>

namespace {

constexpr int64_t kNs = 1000000000;

}  // namespace

bool FrameTimeline::showsLaterPicture(int64_t earlierNs, int64_t laterNs, int64_t frameNs, int fps) {
  if (laterNs <= frameNs) return true;
  const __int128 ahead = static_cast<__int128>(laterNs) - frameNs;
  // Players never show a picture before its time: half an output frame is
  // as near as a frame of its own can come.
  if (ahead * 2 * fps > kNs) return false;
  return ahead < static_cast<__int128>(frameNs) - earlierNs;
}

FrameTimeline::FrameTimeline(int fps, int64_t sourceStepNs, Sound sound, bool holdSilentStill)
    : fps_(fps), stepNs_(sourceStepNs), sound_(sound), holdSilentStill_(holdSilentStill) {}

std::optional<FrameTimeline::Cut> FrameTimeline::takePicture(int64_t stampNs, int64_t lastsNs) {
  int64_t time = stampNs != kNoTime ? stampNs - shiftNs_ : (lastTime_ >= 0 ? lastTime_ + stepNs_ : 0);
  std::optional<Cut> cut;
  if (lastTime_ >= 0 && (time - lastTime_ > kLongestHoldNs || lastTime_ - time > kLongestHoldNs)) {
    // A jump in the recording's clock: the pictures after it follow on.
    const int64_t jump = time - lastTime_ - stepNs_;
    shiftNs_ += jump;
    time -= jump;
    cut = Cut{jump, lastTime_};
  }
  const int64_t shown = lastsNs != kNoTime ? lastsNs : stepNs_;
  placePicture(time, std::max<int64_t>(shown, 0));
  // Only pictures a frame can still show are held: decoding from a key frame
  // far before --start passes many.
  letGoBefore(frameNs_);
  return cut;
}

void FrameTimeline::placePicture(int64_t timeNs, int64_t lastsNs) {
  times_.push_back(timeNs);
  ++taken_;
  lastTime_ = timeNs;
  lastEnd_ = std::max(lastEnd_, timeNs + lastsNs);
}

void FrameTimeline::letGoBefore(int64_t frameNs) {
  while (times_.size() >= 2 && showsLaterPicture(times_[0], times_[1], frameNs, fps_)) {
    times_.pop_front();
  }
}

FrameTimeline::Choice FrameTimeline::frameAt(int64_t frameNs, int64_t frameNumber, bool picturesEnded,
                                             const SoundLeft& sound) {
  frameNs_ = frameNs;
  // Times only grow, so once a picture is no nearer than the one before it,
  // none after it is: the picture is known once a later one is waiting, or
  // no more will come.
  letGoBefore(frameNs);
  Choice choice;
  if (!picturesEnded && times_.size() < 2) return choice;
  if (times_.empty()) {
    choice.kind = frameNumber == 0 ? Choice::Kind::kNothing : Choice::Kind::kEnd;
    if (frameNumber != 0) choice.why = Choice::Why::kPicturesOver;
    return choice;
  }
  if (!picturesEnded || times_.size() > 1) {
    choice.kind = Choice::Kind::kShow;
    choice.pictureNs = times_.front();
    return choice;
  }
  return holdLast(frameNs, frameNumber, sound);
}

FrameTimeline::Choice FrameTimeline::holdLast(int64_t frameNs, int64_t frameNumber, const SoundLeft& sound) {
  // A single picture (cover art, a still image, a one-frame stream) is held
  // for as long as the sound goes on, whatever it says of its own length; so
  // is the last picture of a video whose sound goes on after it. A last
  // picture that claims to last for hours is held only while the sound goes
  // on.
  Choice choice;
  choice.pictureNs = times_.front();
  const bool still = taken_ == 1;
  const bool silentStill = still && !sound_.taken;
  if (silentStill && holdSilentStill_) {
    choice.kind = Choice::Kind::kHold;
    return choice;
  }
  const bool pastItsTime = still || frameNs >= lastEnd_ || frameNs >= times_.front() + kLongestHoldNs;
  // A still takes every last sample. After a video, its own sound's slack
  // past the pictures (a codec's last blocks) is no reason for more frames:
  // sound that goes on for longer is, and is then followed while half a
  // frame of it is left. A sound file given apart from the video ends with
  // the video, as avi2tessra ends with its AVI.
  const size_t slack = static_cast<size_t>(sound_.rate / 10) * sound_.channels;
  const bool decidingToHold = sound_.taken && !still && sound_.fromInput && pastItsTime && !holdingForSound_;
  if (sound_.taken && soundAskedNs_ != frameNs) {
    soundAskedNs_ = frameNs;
    choice.kind = Choice::Kind::kReadSound;
    choice.soundBytes = decidingToHold ? std::max(sound.wantedBytes, slack) : sound.wantedBytes;
    return choice;
  }
  const size_t soundLeft =
      sound_.taken ? sound.queuedBytes + static_cast<size_t>(sound.silentSamples) * sound_.channels : 0;
  if (decidingToHold) {
    // Sound that only starts after a long silence (a stream stamped far
    // off) holds nothing, as a jump in the picture times is a cut.
    const bool nearSilence = sound.silentSamples <= kLongestHoldNs / kNs * sound_.rate;
    holdingForSound_ = nearSilence && soundLeft > slack;
  }
  const bool soundGoesOn =
      still ? soundLeft > 0 : holdingForSound_ && soundLeft * 2 >= sound.wantedBytes && sound.wantedBytes > 0;
  // A still with no sound at all is still shown, for one frame; but a start
  // asked for past the end of its sound finds nothing to show.
  const bool onceAnyway = still && frameNumber == 0 && !(sound_.taken && frameNs > 0);
  if (pastItsTime && !soundGoesOn && !onceAnyway) {
    choice.kind = Choice::Kind::kEnd;
    if (silentStill && frameNumber == 1) {
      choice.why = Choice::Why::kStillShownOnce;
    } else {
      choice.why = (still && sound_.taken) || holdingForSound_ ? Choice::Why::kSoundOver : Choice::Why::kPicturesOver;
    }
    return choice;
  }
  choice.kind = pastItsTime ? Choice::Kind::kHold : Choice::Kind::kShow;
  return choice;
}

std::optional<int64_t> FrameTimeline::startPastEnd(int64_t startNs, int64_t declaredNs) const {
  if (startNs <= 0) return std::nullopt;
  const int64_t lasts = std::max(taken_ > 0 ? lastEnd_ : 0, declaredNs);
  if (lasts <= 0 || lasts > startNs) return std::nullopt;
  return lasts;
}

FrameTimeline::Reach FrameTimeline::reached(int64_t endNs, int64_t declaredNs) const {
  Reach reach;
  // Where the picture, or the sound held over its last picture, ended.
  reach.reachedNs = std::max(lastEnd_, endNs) + shiftNs_;
  reach.endsShort = declaredNs > 0 && reach.reachedNs < declaredNs - kShortfallNs;
  return reach;
}
