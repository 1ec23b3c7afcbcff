#ifndef AVI2TESSRA_MEDIA_FRAMETIMELINE_H_
#define AVI2TESSRA_MEDIA_FRAMETIMELINE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// The rules of time of a converted video, apart from any decoder: given the
// stamps and lengths of the pictures as they are decoded, and how much
// sound waits, which picture each output frame time shows, or that the last
// one is held, or that the input has ended, and why.
//
// Times are nanoseconds after the clock's origin, the source time of output
// time 0 before --start. The pictures waiting are kept in the order they
// came; the front one is the one shown last. Whoever holds what goes with
// each picture keeps it in the same order and lets go of as many from the
// front as the timeline no longer waits on (waiting()).
class FrameTimeline {
 public:
  // Whether the output frame at `frameNs`, of `fps` a second, shows the
  // later of two successive pictures, starting at `earlierNs` and
  // `laterNs`, rather than the earlier. A frame shows the picture nearest
  // its time of those stamped at most half an output frame after it: the
  // last of those at or before it, or one after it that is nearer and no
  // more than half a frame ahead; of two as near, the earlier. At the
  // source's own rate (or a whole fraction of it) that is the source frame
  // of the frame's time; from a faster source, never more than half a source
  // frame off; a picture after a gap, or of a slower source, shows from the
  // output frame nearest its stamp on.
  static bool showsLaterPicture(int64_t earlierNs, int64_t laterNs, int64_t frameNs, int fps);

  static constexpr int64_t kNoTime = INT64_MIN;
  // A gap between two pictures longer than this is a cut in the recording,
  // not a picture shown that long; and a last picture is held at most this
  // long past its start unless the sound goes on.
  static constexpr int64_t kLongestHoldNs = int64_t{10} * 1000000000;
  // An input that ends more than this short of its declared duration is
  // said to be cut short.
  static constexpr int64_t kShortfallNs = 1000000000;

  // The sound the frames carry, as the last picture's hold weighs it.
  struct Sound {
    bool taken = false;      // the frames carry the input's or a file's sound
    bool fromInput = false;  // the input's own, not a sound file given with it
    int rate = 0;            // samples per second and channel
    int channels = 1;
  };
  // How much sound waits for the frame being made, in bytes of 8-bit sound.
  struct SoundLeft {
    size_t queuedBytes = 0;     // decoded, not yet handed out
    int64_t silentSamples = 0;  // of silence (a channel's) before them
    size_t wantedBytes = 0;     // what one frame takes
  };

  // `fps` output frames a second; `sourceStepNs` the source frame's length,
  // given to a picture without a stamp or a length of its own. With
  // `holdSilentStill`, a still without sound is shown for every frame time
  // asked for, instead of for one frame.
  FrameTimeline(int fps, int64_t sourceStepNs, Sound sound, bool holdSilentStill);
  FrameTimeline() : FrameTimeline(25, 40000000, Sound{}, false) {}

  // A jump in the recording's clock left out: by how much, and the time of
  // the picture before it.
  struct Cut {
    int64_t jumpNs = 0;
    int64_t atNs = 0;
  };
  // Takes the next decoded picture: stamped `stampNs` (kNoTime: not
  // stamped; it then follows the one before by a source frame), lasting
  // `lastsNs` (kNoTime: a source frame). A jump of more than
  // kLongestHoldNs from the picture before is a cut: the pictures from
  // this one on follow on from it, and the cut is returned. Lets go of the
  // pictures the frame time asked for last no longer shows.
  std::optional<Cut> takePicture(int64_t stampNs, int64_t lastsNs);
  // Takes a picture made for `timeNs` that lasts `lastsNs` (pictures made
  // of sound, the black picture of sound alone), as it stands.
  void placePicture(int64_t timeNs, int64_t lastsNs);

  // The pictures waiting, the front one included.
  size_t waiting() const { return times_.size(); }
  // Pictures taken so far.
  int64_t picturesTaken() const { return taken_; }
  // What the cuts so far took off the pictures after them: a time on the
  // timeline plus this is the input's own.
  int64_t cutNs() const { return shiftNs_; }
  // Where the showing of the pictures taken ends: the latest a picture's
  // time and length reach.
  int64_t picturesEndNs() const { return lastEnd_; }

  // What output frame `frameNumber`, at `frameNs`, shows.
  struct Choice {
    enum class Kind {
      kReadPictures,  // not known yet: read more pictures and ask again
      kReadSound,     // not known yet: queue `soundBytes` (or all there is) and ask again
      kShow,          // the front picture, within its own time
      kHold,          // the front picture, the last, held past its own time
      kNothing,       // there is no picture at all to show
      kEnd,           // the input has ended
    };
    enum class Why {
      kNone,
      kPicturesOver,    // the last picture's time is over and no sound holds it
      kSoundOver,       // the last picture was held for its sound, which has run out
      kStillShownOnce,  // a still without sound has made its one frame
    };
    Kind kind = Kind::kReadPictures;
    Why why = Why::kNone;
    size_t soundBytes = 0;  // kReadSound
    int64_t pictureNs = 0;  // kShow, kHold: the time of the picture shown
  };
  // REQUIRES: frame times asked for only grow. `picturesEnded`: no more
  // pictures will come; `sound`: what waits now. Asks for sound at most
  // once for each frame time. Lets go of the pictures before the one shown.
  Choice frameAt(int64_t frameNs, int64_t frameNumber, bool picturesEnded, const SoundLeft& sound);

  // How long the input lasts when a start at `startNs` lies at or past its
  // end, by the pictures taken and the `declaredNs` it says or its sound
  // reached (0: unknown); nothing otherwise.
  std::optional<int64_t> startPastEnd(int64_t startNs, int64_t declaredNs) const;

  // Where the input reached when it ended with the output at `endNs`, on
  // the input's own clock (jumps put back), and whether that falls short of
  // the `declaredNs` it says (0: unknown).
  struct Reach {
    int64_t reachedNs = 0;
    bool endsShort = false;
  };
  Reach reached(int64_t endNs, int64_t declaredNs) const;

 private:
  // Lets go of the pictures before the one frame time `frameNs` shows.
  void letGoBefore(int64_t frameNs);
  Choice holdLast(int64_t frameNs, int64_t frameNumber, const SoundLeft& sound);

  int fps_;
  int64_t stepNs_;
  Sound sound_;
  bool holdSilentStill_;
  std::deque<int64_t> times_;
  int64_t taken_ = 0;
  int64_t lastTime_ = -1;  // the last picture's, -1 before any
  int64_t lastEnd_ = 0;
  int64_t shiftNs_ = 0;  // taken off every later picture after a jump
  int64_t frameNs_ = 0;  // the frame time asked for last
  int64_t soundAskedNs_ = kNoTime;
  bool holdingForSound_ = false;  // the last picture, while the sound goes on
};

#endif  // AVI2TESSRA_MEDIA_FRAMETIMELINE_H_
