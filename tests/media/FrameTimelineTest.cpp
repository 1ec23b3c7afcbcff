// Which picture each frame time shows, from scripted stamps and sound, as
// the media input's reading loop asks: tables of stamp sequences.

#include "media/FrameTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "format/TessraTiming.h"

namespace {

using Choice = FrameTimeline::Choice;
constexpr int64_t kMs = 1000000;
constexpr int64_t kNone = FrameTimeline::kNoTime;

struct Picture {
  int64_t stampMs;          // kNone: not stamped
  int64_t lastsMs = kNone;  // kNone: a source frame
};

struct Script {
  const char* what;
  std::vector<Picture> pictures;  // in the order they are decoded
  int fps = 25;
  int64_t stepMs = 40;  // the source frame's length
  FrameTimeline::Sound sound = {};
  int64_t soundBytes = 0;     // all the sound there is, after...
  int64_t silentSamples = 0;  // ...this much silence
  int64_t startMs = 0;
  bool holdSilentStill = false;
  int mostFrames = 1000;
};

// Each frame as the index of the picture it shows, "h" where the last one
// is held, runs of one written "3x12", then how it ended; the cuts said.
struct Shown {
  std::string frames;
  std::string cuts;
  size_t mostWaiting = 0;
};

// Runs `s` through a timeline as MediaInput does: a picture read each time
// more are asked for, the frame's sound handed out when it shows.
Shown run(const Script& s) {
  FrameTimeline timeline(s.fps, s.stepMs * kMs, s.sound, s.holdSilentStill);
  const int samplesPerFrame = s.sound.rate / s.fps;
  const size_t wanted = static_cast<size_t>(samplesPerFrame) * s.sound.channels;
  std::deque<size_t> waiting;  // the indexes of the pictures waiting
  size_t read = 0;
  int64_t soundLeft = s.soundBytes, silenceLeft = s.silentSamples;
  Shown shown;
  std::vector<std::string> tokens;
  for (int64_t k = 0; k < s.mostFrames; ++k) {
    const int64_t frameNs = s.startMs * kMs + k * 1000000000 / s.fps;
    Choice c;
    for (int asks = 0;; ++asks) {
      if (asks > 1000) ADD_FAILURE() << "frame " << k << " never decided";
      if (asks > 1000) return shown;
      FrameTimeline::SoundLeft left;
      left.queuedBytes = static_cast<size_t>(soundLeft);
      left.silentSamples = silenceLeft;
      left.wantedBytes = wanted;
      c = timeline.frameAt(frameNs, k, read == s.pictures.size(), left);
      while (waiting.size() > timeline.waiting()) waiting.pop_front();
      if (c.kind == Choice::Kind::kReadPictures) {
        const Picture& p = s.pictures[read];
        waiting.push_back(read++);
        const auto cut = timeline.takePicture(p.stampMs == kNone ? kNone : p.stampMs * kMs,
                                              p.lastsMs == kNone ? kNone : p.lastsMs * kMs);
        while (waiting.size() > timeline.waiting()) waiting.pop_front();
        shown.mostWaiting = std::max(shown.mostWaiting, waiting.size());
        if (cut) {
          char text[64];
          std::snprintf(text, sizeof text, "%.3f at %.3f", static_cast<double>(cut->jumpNs) / 1e9,
                        static_cast<double>(cut->atNs) / 1e9);
          if (!shown.cuts.empty()) shown.cuts += ", ";
          shown.cuts += text;
        }
        continue;
      }
      if (c.kind != Choice::Kind::kReadSound) break;
    }
    if (c.kind == Choice::Kind::kNothing) {
      tokens.push_back("nothing");
      break;
    }
    if (c.kind == Choice::Kind::kEnd) {
      tokens.push_back(c.why == Choice::Why::kPicturesOver ? "end"
                       : c.why == Choice::Why::kSoundOver  ? "end:sound"
                                                           : "end:still");
      break;
    }
    EXPECT_FALSE(waiting.empty());
    std::string token = std::to_string(waiting.front());
    if (c.kind == Choice::Kind::kHold) token += 'h';
    tokens.push_back(token);
    if (s.sound.taken) {
      const int64_t silent = std::min<int64_t>(silenceLeft, samplesPerFrame);
      silenceLeft -= silent;
      soundLeft = std::max<int64_t>(0, soundLeft - (static_cast<int64_t>(wanted) - silent * s.sound.channels));
    }
  }
  for (size_t i = 0; i < tokens.size();) {
    size_t j = i;
    while (j < tokens.size() && tokens[j] == tokens[i]) ++j;
    if (!shown.frames.empty()) shown.frames += ' ';
    shown.frames += tokens[i];
    if (j - i > 1) shown.frames += 'x' + std::to_string(j - i);
    i = j;
  }
  return shown;
}

std::vector<Picture> every(int64_t stepMs, int count, int64_t fromMs = 0) {
  std::vector<Picture> pictures;
  for (int n = 0; n < count; ++n) pictures.push_back({fromMs + n * stepMs});
  return pictures;
}

std::vector<Picture> joined(std::vector<Picture> a, const std::vector<Picture>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 11000 Hz mono: 440 bytes a frame at 25 frames a second.
constexpr FrameTimeline::Sound kOwnSound = {true, true, 11000, 1};
constexpr FrameTimeline::Sound kSoundFile = {true, false, 11000, 1};

TEST(FrameTimelineTest, EachFrameShowsThePictureNearestItsTimeAndNoneHalfAFrameEarly) {
  // Source frames at num/den a second, stamped as a muxer stamps them (the
  // frame's time rounded to ticks of 1/timeBase s), shown at fps.
  const struct {
    int num, den;  // source rate
    int timeBase;  // ticks per second of the stamps
    int fps;       // output rate
  } cases[] = {{25, 1, 1000, 25},        {25, 1, 90000, 25},      {50, 1, 1000, 25},        {50, 1, 90000, 25},
               {30, 1, 90000, 30},       {60, 1, 1000, 30},       {60, 1, 15360, 30},       {24, 1, 16000, 24},
               {30000, 1001, 90000, 25}, {30000, 1001, 1000, 25}, {24000, 1001, 24000, 25}, {30, 1, 1000, 25},
               {60, 1, 90000, 25},       {25, 1, 1000, 30},       {60000, 1001, 60000, 24}, {25, 1, 1000, 50},
               {10, 1, 1000, 25},        {12, 1, 90000, 25},      {24000, 1001, 1000, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " in 1/" + std::to_string(c.timeBase) + " at " +
                 std::to_string(c.fps));
    auto pictureNs = [&](int64_t n) {
      const __int128 ticks =
          (static_cast<__int128>(n) * c.timeBase * c.den * 2 + c.num) / (2 * static_cast<__int128>(c.num));
      return pictureTimeNs(static_cast<int64_t>(ticks), 1, c.timeBase);
    };
    // True times in units of 1 / (fps num) s, where frame and picture times
    // are whole: an output frame lasts num, a source frame fps den.
    auto sourceTime = [&](int64_t n) { return static_cast<__int128>(n) * c.fps * c.den; };
    auto frameTime = [&](int64_t k) { return static_cast<__int128>(k) * c.num; };
    const __int128 outputFrame = c.num, sourceFrame = sourceTime(1);
    // Stamps are exact where a source frame is a whole number of ticks; else
    // one may be off by up to half a tick.
    const bool exact = static_cast<int64_t>(c.timeBase) * c.den % c.num == 0;
    const __int128 slack = exact ? 0 : (static_cast<__int128>(c.fps) * c.num + c.timeBase - 1) / c.timeBase;
    int64_t n = 0;  // the source frame shown
    for (int64_t k = 0; k < 3000; ++k) {
      const int64_t frameNs = frameTimeNs(k, c.fps, 0);
      while (FrameTimeline::showsLaterPicture(pictureNs(n), pictureNs(n + 1), frameNs, c.fps)) ++n;
      auto distance = [&](int64_t m) {
        const __int128 d = sourceTime(m) - frameTime(k);
        return d < 0 ? -d : d;
      };
      // Never shown more than half an output frame before its time.
      ASSERT_LE(2 * (sourceTime(n) - frameTime(k)), outputFrame + 2 * slack) << "frame " << k << " shows " << n;
      if (sourceFrame <= outputFrame) {
        // From a source at least as fast: the nearest picture, of two as
        // near the earlier, so never more than half a source frame off.
        ASSERT_LE(distance(n), distance(n + 1) + slack) << "frame " << k << " shows " << n;
        if (n > 0) {
          ASSERT_GT(distance(n - 1) + slack, distance(n)) << "frame " << k << " shows " << n;
        }
        ASSERT_LE(2 * distance(n), sourceFrame + 2 * slack) << "frame " << k << " shows " << n;
      } else {
        // From a slower one each picture from the frame nearest its time
        // on: the next waits until it is within half a frame.
        ASSERT_GE(2 * (sourceTime(n + 1) - frameTime(k)), outputFrame - 2 * slack) << "frame " << k << " shows " << n;
      }
      // At the source's own rate, or a whole multiple of it, every frame is
      // the source frame of its time.
      if (c.den == 1 && c.num % c.fps == 0) {
        ASSERT_EQ(n, k * (c.num / c.fps));
      }
    }
  }
}

TEST(FrameTimelineTest, EachFrameTimeShowsTheNearestPictureAndEndsWithTheLast) {
  const struct {
    Script script;
    const char* frames;
  } cases[] = {
      {{"the source's own rate", every(40, 5)}, "0 1 2 3 4 end"},
      // Frame 40 between 25 and 50, 120 between 100 and 125.
      {{"40 a second at 25", every(25, 9), 25, 25}, "0 2 3 5 6 8 end"},
      {{"of two as near, the earlier", every(80, 3), 25, 80}, "0x2 1x2 2x2 end"},
      {{"a last picture that says how long it lasts", {{0}, {40, 200}}}, "0 1x5 end"},
      {{"a picture without a stamp follows the one before", {{0}, {40}, {kNone}, {120}}}, "0 1 2 3 end"},
      {{"a first picture without a stamp is at 0", {{kNone}, {kNone}, {80}}}, "0 1 2 end"},
      // Out of order: at 80 the picture stamped 40 comes after the one
      // stamped 80, and the nearer of the two that follow each other wins.
      {{"stamps out of order", {{0}, {80}, {40}, {120}}}, "0x2 2 3 end"},
      {{"two pictures with one stamp", {{0}, {40}, {40}, {80}}}, "0 2 3 end"},
      {{"a last picture that claims an hour is held 10 s", {{0}, {40, 3600000}}}, "0 1x250 end"},
      {{"--start between pictures", every(40, 100), 25, 40, {}, 0, 0, 1010, false, 3}, "25 26 27"},
      {{"--start past the last picture", every(40, 10), 25, 40, {}, 0, 0, 5000}, "end"},
      {{"nothing decoded", {}}, "nothing"},
      // A screen recording that stands still: the picture after a gap shows
      // from the frame nearest its stamp, never half a frame before it.
      {{"after a gap of 1.37 s", {{0}, {40}, {80}, {1450}, {1490}}}, "0 1 2x34 3 4x2 end"},
      {{"exactly half a frame early", {{0}, {40}, {1460}}}, "0 1x35 2x2 end"},
      {{"more than half a frame early", {{0}, {40}, {1461}}}, "0 1x36 2 end"},
      {{"10 a second at 25", every(100, 4), 25, 100}, "0x2 1x3 2x2 3x3 end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.what);
    EXPECT_EQ(run(c.script).frames, c.frames);
  }
}

TEST(FrameTimelineTest, AJumpOfMoreThanTenSecondsIsACut) {
  const struct {
    Script script;
    const char* frames;
    const char* cuts;
  } cases[] = {
      {{"forward", joined(every(40, 3), every(40, 3, 20080))}, "0 1 2 3 4 5 end", "19.960 at 0.080"},
      {{"back", joined(every(40, 3), every(40, 3, -20000))}, "0 1 2 3 4 5 end", "-20.120 at 0.080"},
      // The picture before the gap is held to the frame nearest the next.
      {{"ten seconds is no cut", joined(every(40, 2), every(40, 2, 10040))}, "0 1x250 2 3 end", ""},
      {{"twice", joined(joined(every(40, 2), every(40, 2, 50000)), every(40, 2, 20000))},
       "0 1 2 3 4 5 end",
       "49.920 at 0.040, -30.080 at 0.120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.what);
    const Shown shown = run(c.script);
    EXPECT_EQ(shown.frames, c.frames);
    EXPECT_EQ(shown.cuts, c.cuts);
  }
}

TEST(FrameTimelineTest, ALastPictureOrAStillIsHeldForItsSound) {
  const int64_t frame = 440;  // bytes of sound a frame
  const struct {
    Script script;
    const char* frames;
  } cases[] = {
      {{"a still takes every last sample", {{0}}, 25, 40, kOwnSound, 4 * frame + 1}, "0hx5 end:sound"},
      {{"a still from a sound file", {{0}}, 25, 40, kSoundFile, 3 * frame}, "0hx3 end:sound"},
      {{"a still without sound makes one frame", {{0}}}, "0h end:still"},
      {{"a still without sound held as asked", {{0}}, 25, 40, {}, 0, 0, 0, true, 30}, "0hx30"},
      {{"a still whose sound has not begun", {{0}}, 25, 40, kOwnSound, 0}, "0h end:sound"},
      {{"a still from a start past its sound", {{0}}, 25, 40, kOwnSound, 0, 0, 12000}, "end:sound"},
      {{"a still from a start within its sound", {{0}}, 25, 40, kOwnSound, 2 * frame, 0, 12000}, "0hx2 end:sound"},
      {{"a still without sound from a start", {{0}}, 25, 40, {}, 0, 0, 12000}, "0h end:still"},
      {{"sound after the last picture", every(40, 4), 25, 40, kOwnSound, 12 * frame}, "0 1 2 3 3hx8 end:sound"},
      {{"half a frame of it is followed", every(40, 4), 25, 40, kOwnSound, 9 * frame + frame / 2},
       "0 1 2 3 3hx6 end:sound"},
      {{"less than half is not", every(40, 4), 25, 40, kOwnSound, 9 * frame + frame / 2 - 1}, "0 1 2 3 3hx5 end:sound"},
      // A codec's last blocks past the pictures: a tenth of a second.
      {{"a slack of sound holds nothing", every(40, 4), 25, 40, kOwnSound, 4 * frame + 1100}, "0 1 2 3 end"},
      {{"just past the slack holds", every(40, 4), 25, 40, kOwnSound, 4 * frame + 1101}, "0 1 2 3 3hx3 end:sound"},
      {{"a sound file ends with the pictures", every(40, 4), 25, 40, kSoundFile, 10 * frame}, "0 1 2 3 end"},
      // The silence counted from the end of the pictures.
      {{"sound after ten seconds of silence", every(40, 4), 25, 40, kOwnSound, 10 * frame, 4 * frame + 110001},
       "0 1 2 3 end"},
      {{"sound after a shorter silence", every(40, 4), 25, 40, kOwnSound, 2 * frame, 4 * frame + 3 * frame},
       "0 1 2 3 3hx5 end:sound"},
      {{"a picture that claims an hour, with sound", {{0}, {40, 3600000}}, 25, 40, kOwnSound, 400 * frame},
       "0 1x250 1hx149 end:sound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.what);
    EXPECT_EQ(run(c.script).frames, c.frames);
  }
}

TEST(FrameTimelineTest, OnlyThePicturesAFrameCanStillShowAreHeld) {
  // Decoding from a key frame 10 s before --start passes 250 pictures.
  Script script{"from a key frame far before", every(40, 300), 25, 40, {}, 0, 0, 10000};
  script.mostFrames = 10;
  const Shown shown = run(script);
  EXPECT_EQ(shown.frames, "250 251 252 253 254 255 256 257 258 259");
  EXPECT_LE(shown.mostWaiting, 2u);
}

TEST(FrameTimelineTest, AStartPastTheEndIsToldWithTheLength) {
  const struct {
    const char* what;
    std::vector<Picture> pictures;
    int64_t startMs, declaredMs;
    int64_t lastsMs;  // kNone: not past the end
  } cases[] = {
      {"by the declared length", every(40, 10), 12000, 10000, 10000},
      {"by the pictures, when longer", {{0}, {10000, 500}}, 12000, 10000, 10500},
      {"at the very end", every(40, 10), 400, 0, 400},
      {"before the end", every(40, 10), 399, 0, kNone},
      {"without a start", every(40, 10), 0, 0, kNone},
      {"nothing known", {}, 12000, 0, kNone},
      {"no pictures, a declared length", {}, 12000, 10000, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameTimeline timeline;
    for (const Picture& p : c.pictures)
      timeline.takePicture(p.stampMs * kMs, p.lastsMs == kNone ? kNone : p.lastsMs * kMs);
    const auto lasts = timeline.startPastEnd(c.startMs * kMs, c.declaredMs * kMs);
    if (c.lastsMs == kNone) {
      EXPECT_FALSE(lasts.has_value());
    } else {
      ASSERT_TRUE(lasts.has_value());
      EXPECT_EQ(*lasts, c.lastsMs * kMs);
    }
  }
}

TEST(FrameTimelineTest, AnInputThatEndsShortOfItsLengthIsSaid) {
  const struct {
    const char* what;
    std::vector<Picture> pictures;
    int64_t endMs, declaredMs;
    int64_t reachedMs;
    bool endsShort;
  } cases[] = {
      {"half of it", every(40, 125), 5000, 10000, 5000, true},
      {"within a second", every(40, 125), 5000, 6000, 5000, false},
      {"sound held past the pictures", every(40, 125), 9500, 10000, 9500, false},
      {"a length unknown", every(40, 125), 5000, 0, 5000, false},
      {"a cut put back", joined(every(40, 25), every(40, 25, 21000)), 2000, 22000, 22000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameTimeline timeline;
    for (const Picture& p : c.pictures) timeline.takePicture(p.stampMs * kMs, kNone);
    const FrameTimeline::Reach reach = timeline.reached(c.endMs * kMs, c.declaredMs * kMs);
    EXPECT_EQ(reach.reachedNs, c.reachedMs * kMs);
    EXPECT_EQ(reach.endsShort, c.endsShort);
  }
}

}  // namespace
